#pragma once
// The mail login's password in the desktop's keyring (the Secret Service,
// through qtkeychain), never in a file of the program's: no plain-text
// fallback. Each call waits for the keyring's answer.
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

namespace Support {

class PasswordKeeper {
public:
    // The keyring's entry for a login on a server: "<login> on <host>".
    static QString EntryName(const QString& login, const QString& host);

    struct Found {
        bool keyringAvailable = false;
        std::optional<QString> password;
    };
    // Reads the entry; keyringAvailable is false when no keyring answers
    // (none installed or running, access refused).
    static Found Read(const QString& entry);
    // The same without waiting: `done` runs with the answer once it comes
    // (at once for a test's keyring), unless `context` is gone by then.
    static void ReadLater(const QString& entry, QObject* context, std::function<void(const Found&)> done);
    // False when the keyring couldn't keep it.
    static bool Write(const QString& entry, const QString& password);
    static void Remove(const QString& entry);

    // Tests: a keyring of their own in place of the desktop's (nullopt
    // puts the desktop's back).
    struct Backend {
        std::function<Found(const QString&)> read;
        std::function<bool(const QString&, const QString&)> write;
        std::function<void(const QString&)> remove;
    };
    static void SetBackendForTesting(std::optional<Backend> backend);
};

} // namespace Support
