#pragma once
// The search for an external program's file (the backup program, the
// browser, the e-mail program) on the machine's disks.
//
// The walk: from a root, the folder's regular files whose names match the
// name given (case-sensitive, as the system's listing matches; "*" and "?"
// are wildcards, nothing else is; a hidden name, one that begins with ".",
// matches only a name that begins with ".") are reported in the order the listing
// gives; then the folder's subfolders are listed, and only then searched
// one by one, depth first. Symbolic links are never followed, folders whose
// names begin with "." are never entered, a folder that can't be read (or
// has vanished) is passed over silently, and the walk stays on the volume
// it started on (another volume is walked from its own root, once).
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

namespace Settings {

// The roots the two search buttons walk: the system's root volume, and
// every mounted local volume (pseudo and network file systems left out,
// each volume once).
QString SystemRootVolume();
QStringList LocalVolumeRoots();

// Walks `root` for `name`, calling `onMatch` with each match's full path;
// returns early once `stop` is true. Runs on the calling thread.
void WalkForProgram(const QString& root, const QString& name, const std::atomic_bool& stop,
                    const std::function<void(const QString& path)>& onMatch);

// A search on a worker thread, so the window stays responsive: matches
// arrive on the window's thread as they are found, and cancel() ends the
// walk at its next entry.
class ProgramSearch : public QObject {
    Q_OBJECT
public:
    explicit ProgramSearch(QObject* parent = nullptr);
    ~ProgramSearch() override; // cancels and waits for the walk

    // Walks the roots in order for `name`. Ignored while a search runs.
    void start(const QStringList& roots, const QString& name);
    void cancel();
    bool isRunning() const;

signals:
    void found(const QString& path);
    // The walk ended: every root walked, or cancelled.
    void finished(bool cancelled);

private:
    struct Run;
    std::shared_ptr<Run> m_run;
};

} // namespace Settings
