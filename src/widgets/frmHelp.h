#pragma once
// The help window: a top-level window titled "Quillbox Help" that shows the
// Instruction Book (Qbx.hlp, a compiled help book) with its contents and its
// keyword index beside the topic. There is one help window at most; the help
// procedures of CodeMod (Help.h) open, reuse and close it.
#include <QPointer>
#include <QTextBrowser>
#include <QUrl>
#include <QWidget>

class QHelpEngine;
class QHelpIndexWidget;
class QHelpContentWidget;
class QLineEdit;
class QPushButton;
class QTabWidget;

// The topic pane: loads the book's pages and pictures through the help engine.
class HelpTopicBrowser : public QTextBrowser {
    Q_OBJECT
public:
    explicit HelpTopicBrowser(QWidget* parent = nullptr);
    void setEngine(QHelpEngine* engine) { m_engine = engine; }
    QVariant loadResource(int type, const QUrl& name) override;

private:
    QHelpEngine* m_engine = nullptr;
};

class frmHelp : public QWidget {
    Q_OBJECT
public:
    // The open help window, or nullptr.
    static frmHelp* instance();
    // The open help window, created (not yet shown) when there is none.
    static frmHelp* obtain();

    // Makes `helpFile` the book on show: registers it with the help engine's
    // collection (again when the file changed since it was registered).
    // False when the file can't be found or read; the window then shows a
    // page that says so.
    bool openBook(const QString& helpFile);

    // Shows the topic that carries the context number as its identifier, or
    // a page saying that the book has no such topic. False in that case.
    bool showContext(int context);
    // Shows the Contents tab and the book's first page.
    void showContents();
    // Shows the Index tab with the keyword field emptied and focused.
    void showIndex();
    // Shows the page about using the help window (built into the program).
    void showHelpOnHelp();

    // Brings the window on screen, in front, able to take input even while a
    // modal window of the program is open.
    void present();

    // For tests and callers: what is shown.
    QString topicTitle() const;
    QUrl topicUrl() const;
    const QString& bookPath() const { return m_bookPath; }
    bool bookIsOpen() const { return m_engine != nullptr; }

    // The built-in page about the help window.
    static QString HelpOnHelpHtml();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    frmHelp();
    ~frmHelp() override;
    void buildControls();
    void dropEngine();
    void showNotice(const QString& title, const QString& heading, const QString& paragraphs);
    void showDocuments(const QList<QUrl>& urls, const QStringList& titles, const QString& keyword);
    void followLink(const QUrl& url);
    void selectInContents(const QUrl& url);
    QUrl firstContentsPage() const;

    static QPointer<frmHelp> s_instance;

    QHelpEngine* m_engine = nullptr;
    QString m_bookPath;
    QTabWidget* m_tabs = nullptr;
    QWidget* m_contentsPage = nullptr;
    QWidget* m_indexPage = nullptr;
    QLineEdit* m_keyword = nullptr;
    HelpTopicBrowser* m_topic = nullptr;
    QPushButton* m_back = nullptr;
    QPushButton* m_forward = nullptr;
    QPushButton* m_home = nullptr;
    QPushButton* m_usingHelp = nullptr;
};
