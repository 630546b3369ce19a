#pragma once
// The main window's notice bar: where the writer reads what work on a worker
// thread came to (a start-up snapshot that failed, figures that couldn't be
// read). Such work ends while the writer types somewhere else, so the bar
// never takes the keyboard: none of its parts takes the focus, showing it
// raises and activates nothing, and it stays, notice under notice, until
// the writer closes it with its close button.
#include <QFrame>
#include <QStringList>

class QLabel;
class QToolButton;

class NoticeBar : public QFrame {
    Q_OBJECT
public:
    explicit NoticeBar(QWidget* parent = nullptr);

    // Adds a notice under the ones shown and shows the bar. `text` is the
    // program's own words, as a box would show them; the bar drops the
    // indentation the box lays out its lines with. A null title is the
    // application's title.
    void post(const QString& text, const QString& title = QString());
    // The notices shown, oldest first, each as "title: text".
    const QStringList& notices() const { return m_notices; }
    // Empties and hides the bar (its close button).
    void closeNotices();

    QLabel* lblNotices = nullptr;
    QToolButton* cmdClose = nullptr;

private:
    QStringList m_notices;
};
