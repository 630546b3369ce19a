/*
 * Shows the help book in one window, with contents and index tabs beside a topic browser. openBook
 * comes first: it registers the book in a collection file, builds the help engine on it and puts
 * the engine's two widgets into the tabs. After that the contents tree, the index, context numbers
 * and book links all lead to the browser's setSource, which fetches pages through the engine, and
 * the contents selection follows. Problems appear as pages in the topic pane, so a null engine is
 * a normal state that the methods check for.
 */
#include "widgets/frmHelp.h"

#include "base/CodeMod.h"
#include "widgets/Help.h"
#include "base/QbxError.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHelpContentWidget>
#include <QHelpEngine>
#include <QHelpEngineCore>
#include <QHelpIndexWidget>
#include <QHelpLink>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

const char* const CollectionName = "Qbx.qhc";
// Names the custom value, kept inside the collection file, that records which build of the book
// was registered there.
const char* const StampKey = "QuillboxBookStamp";

QString escaped(const QString& text) { return text.toHtmlEscaped(); }

// What identifies one build of the book: where it is, its size and its time.
QString bookStamp(const QFileInfo& book)
{
    // The parts are joined as path|size|milliseconds, for example
    // "/apps/Qbx.hlp|2048|1700000000000". A change in any one of them makes prepareCollection
    // register the book again.
    return book.absoluteFilePath() + QLatin1Char('|') + QString::number(book.size()) + QLatin1Char('|')
        + QString::number(book.lastModified().toMSecsSinceEpoch());
}

// Makes sure the collection file knows the book, registering it afresh when
// the book was rebuilt or moved since it was registered. Returns an empty
// text on success, else what went wrong.
QString prepareCollection(const QString& collection, const QFileInfo& book)
{
    // The namespace is read from the book itself, so an empty one shows that the file can't be
    // used before any collection is touched.
    const QString ns = QHelpEngineCore::namespaceName(book.absoluteFilePath());
    if (ns.isEmpty())
        return QStringLiteral("The file isn't a readable help book.");
    // This engine is local to the function: it is gone on return, before openBook opens the same
    // collection with its own engine.
    QHelpEngineCore core(collection);
    // Has to be set before setupData, because unregistering, registering and storing the stamp all
    // write to the collection.
    core.setReadOnly(false);
    if (!core.setupData())
        return core.error().isEmpty() ? QStringLiteral("The help collection couldn't be opened.") : core.error();
    const QString stamp = bookStamp(book);
    const QStringList registered = core.registeredDocumentations();
    bool current = false;
    for (const QString& other : registered) {
        // A registration is kept only if namespace, file path and stamp all agree. Matching the
        // namespace alone would keep serving an index made from an earlier build of the book.
        if (other == ns && core.documentationFileName(ns) == book.absoluteFilePath()
            && core.customValue(QString::fromLatin1(StampKey)).toString() == stamp) {
            current = true;
            continue;
        }
        // An older build of the book, or a book that no longer belongs here.
        core.unregisterDocumentation(other);
    }
    if (!current) {
        if (!core.registerDocumentation(book.absoluteFilePath()))
            return core.error().isEmpty() ? QStringLiteral("The help book couldn't be registered.") : core.error();
        // Stored only after the registration succeeded, so the stamp doesn't vouch for a book that
        // was refused.
        core.setCustomValue(QString::fromLatin1(StampKey), stamp);
    }
    return QString();
}

// Title and heading are escaped here, but the paragraphs go in as HTML. Callers must therefore
// pass the first two as plain text and escape file names or messages they put into the third.
QString noticeHtml(const QString& title, const QString& heading, const QString& paragraphs)
{
    return QStringLiteral("<html><head><title>") + escaped(title) + QStringLiteral("</title></head><body>")
        + QStringLiteral("<h2>") + escaped(heading) + QStringLiteral("</h2>") + paragraphs
        + QStringLiteral("</body></html>");
}

} // namespace

// ---------------------------------------------------------------------------

HelpTopicBrowser::HelpTopicBrowser(QWidget* parent) : QTextBrowser(parent)
{
    setOpenLinks(false); // the help window decides where each link goes
}

QVariant HelpTopicBrowser::loadResource(int type, const QUrl& name)
{
    // Pages name their pictures and style sheets relative to themselves, so such names are first
    // completed from the page on show; the engine finds files by full address only.
    QUrl url = name;
    if (url.isRelative() && source().isValid())
        url = source().resolved(url);
    if (m_engine && url.scheme() == QLatin1String("qthelp")) {
        const QByteArray data = m_engine->fileData(url);
        // Empty data counts as not found, because fileData has no separate sign for a missing
        // file.
        if (!data.isEmpty())
            return data;
        // Only a missing page gets a readable substitute. For a picture or style sheet an HTML
        // text would be useless, so those get an empty value.
        if (type == QTextDocument::HtmlResource)
            return noticeHtml(QStringLiteral("Page Not Found"), QStringLiteral("This page can't be found"),
                              QStringLiteral("<p>The Instruction Book has no page named ") + escaped(url.path())
                                  + QStringLiteral(".  Choose a topic from the Contents or the Index.</p>"));
        return QVariant();
    }
    // Reached for other schemes, and for everything while no engine is set.
    return QTextBrowser::loadResource(type, name);
}

// ---------------------------------------------------------------------------

QPointer<frmHelp> frmHelp::s_instance;

frmHelp* frmHelp::instance() { return s_instance.data(); }

frmHelp* frmHelp::obtain()
{
    // The pointer is a QPointer and closeEvent clears it too, so after a close this builds a new
    // window. The window has no parent; it owns itself through WA_DeleteOnClose, and callers
    // shouldn't keep the plain pointer.
    if (!s_instance)
        s_instance = new frmHelp();
    return s_instance.data();
}

frmHelp::frmHelp() : QWidget(nullptr, Qt::Window)
{
    setObjectName(QStringLiteral("frmHelp"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString::fromLatin1(CodeMod::HelpWindowTitle));
    buildControls();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Takes 70% of the width and 75% of the height, but at least 640 x 480: an area of 1920 x
        // 1040 gives 1344 x 780, and one of 800 x 600 gives 640 x 480 instead of 560 x 450.
        resize(qMax(640, area.width() * 7 / 10), qMax(480, area.height() * 3 / 4));
    } else {
        resize(900, 650);
    }
}

// The engine is a child of this window and would be deleted anyway, but only after this body, in
// no order tied to the browser that uses it. Dropping it here keeps the order of dropEngine.
frmHelp::~frmHelp() { dropEngine(); }

void frmHelp::buildControls()
{
    auto* outer = new QVBoxLayout(this);

    auto* bar = new QHBoxLayout;
    m_back = new QPushButton(QStringLiteral("&Back"), this);
    m_back->setObjectName(QStringLiteral("cmdBack"));
    m_forward = new QPushButton(QStringLiteral("&Forward"), this);
    m_forward->setObjectName(QStringLiteral("cmdForward"));
    m_home = new QPushButton(QStringLiteral("&Contents Page"), this);
    m_home->setObjectName(QStringLiteral("cmdContents"));
    m_usingHelp = new QPushButton(QStringLiteral("&Using Help"), this);
    m_usingHelp->setObjectName(QStringLiteral("cmdUsingHelp"));
    for (QPushButton* b : {m_back, m_forward, m_home, m_usingHelp}) {
        b->setAutoDefault(false);
        bar->addWidget(b);
    }
    bar->addStretch(1);
    outer->addLayout(bar);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    m_tabs = new QTabWidget(splitter);
    m_tabs->setObjectName(QStringLiteral("tabNavigation"));

    m_contentsPage = new QWidget(m_tabs);
    // The page stays empty until openBook adds the engine's tree; it reaches this layout through
    // layout(), so the layout must exist by then.
    new QVBoxLayout(m_contentsPage);
    m_tabs->addTab(m_contentsPage, QStringLiteral("Contents"));

    m_indexPage = new QWidget(m_tabs);
    auto* indexLayout = new QVBoxLayout(m_indexPage);
    auto* prompt = new QLabel(QStringLiteral("Type a &keyword:"), m_indexPage);
    m_keyword = new QLineEdit(m_indexPage);
    m_keyword->setObjectName(QStringLiteral("txtIndexKeyword"));
    m_keyword->setClearButtonEnabled(true);
    // The buddy link makes Alt+K in the prompt move the focus to the keyword box.
    prompt->setBuddy(m_keyword);
    indexLayout->addWidget(prompt);
    indexLayout->addWidget(m_keyword);
    m_tabs->addTab(m_indexPage, QStringLiteral("Index"));

    m_topic = new HelpTopicBrowser(splitter);
    m_topic->setObjectName(QStringLiteral("rtfTopic"));
    splitter->addWidget(m_tabs);
    splitter->addWidget(m_topic);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 3);
    outer->addWidget(splitter, 1);

    // Nothing has been visited yet; from here on the browser's history signals switch both
    // buttons.
    m_back->setEnabled(false);
    m_forward->setEnabled(false);
    connect(m_topic, &QTextBrowser::backwardAvailable, m_back, &QWidget::setEnabled);
    connect(m_topic, &QTextBrowser::forwardAvailable, m_forward, &QWidget::setEnabled);
    connect(m_back, &QPushButton::clicked, m_topic, &QTextBrowser::backward);
    connect(m_forward, &QPushButton::clicked, m_topic, &QTextBrowser::forward);
    connect(m_home, &QPushButton::clicked, this, [this] { showContents(); });
    connect(m_usingHelp, &QPushButton::clicked, this, [this] { showHelpOnHelp(); });
    // The browser doesn't open links itself, so without this connection a click on a link would do
    // nothing.
    connect(m_topic, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) { followLink(url); });
}

void frmHelp::dropEngine()
{
    if (!m_engine)
        return;
    // The engine's widgets live in this window's tabs; they go first.
    delete m_engine->contentWidget();
    delete m_engine->indexWidget();
    // The browser holds a plain pointer to the engine and reads pages through it, so it must let
    // go before the engine is deleted.
    m_topic->setEngine(nullptr);
    delete m_engine;
    // Null is what the other methods take to mean that no book is open.
    m_engine = nullptr;
}

bool frmHelp::openBook(const QString& helpFile)
{
    const QFileInfo book(helpFile);
    const QString path = book.absoluteFilePath();
    // A book that has been deleted fails the isFile test and goes on to the "can't be found" page,
    // even though its engine is still open.
    if (m_engine && path == m_bookPath && book.isFile()) {
        // The same book: keep it unless it was rebuilt meanwhile.
        if (m_engine->customValue(QString::fromLatin1(StampKey)).toString() == bookStamp(book))
            return true;
    }
    // From here the former book is closed whatever the outcome. Its engine has to be gone before
    // prepareCollection changes the collection file it was using.
    dropEngine();
    m_bookPath = path;
    // Stays disabled on both failure paths and is enabled again only at the successful end.
    m_home->setEnabled(false);

    // With an empty name there is no path to report, so the notice falls back to the book's usual
    // file name.
    if (helpFile.isEmpty() || !book.isFile()) {
        showNotice(QStringLiteral("Help File Not Found"), QStringLiteral("The Instruction Book can't be found"),
                   QStringLiteral("<p>The help file <b>") + escaped(helpFile.isEmpty() ? QStringLiteral("Qbx.hlp") : path)
                       + QStringLiteral("</b> can't be found.</p>"
                                        "<p>The Instruction Book is the file <b>Qbx.hlp</b> in the folder that holds "
                                        "the Quillbox program.  Copy it back into that folder (or install the program "
                                        "again), then ask for help once more.</p>"
                                        "<p>Your databases are not affected.</p>"));
        return false;
    }

    // The engine's collection lives in the data folder; when that can't be
    // written, a private one in the temporary folder serves for this run.
    QStringList collections;
    // If the data folder's path can't be made, the exception only removes the first candidate; the
    // temporary one below is still tried.
    try {
        collections << CodeMod::CreateDataFolderPathname(QString::fromLatin1(CollectionName));
    } catch (...) {
    }
    // The process number in the name keeps two running copies of the program from sharing one
    // temporary collection.
    collections << QDir::temp().filePath(QStringLiteral("Quillbox-%1-%2")
                                             .arg(QCoreApplication::applicationPid())
                                             .arg(QString::fromLatin1(CollectionName)));
    QString problem;
    QString collection;
    // The first collection that can be prepared wins. If none can, `problem` holds the message of
    // the last attempt, and that is the one shown.
    for (const QString& candidate : collections) {
        problem = prepareCollection(candidate, book);
        if (problem.isEmpty()) {
            collection = candidate;
            break;
        }
    }
    if (collection.isEmpty()) {
        showNotice(QStringLiteral("Help File Can't Be Read"), QStringLiteral("The Instruction Book can't be read"),
                   QStringLiteral("<p>The help file <b>") + escaped(path)
                       + QStringLiteral("</b> was found, but it can't be read as a help book.</p><p>")
                       + escaped(problem)
                       + QStringLiteral("</p><p>Copy a good <b>Qbx.hlp</b> into the program's folder (or install "
                                        "the program again), then ask for help once more.</p>"));
        return false;
    }

    m_engine = new QHelpEngine(collection, this);
    m_engine->setupData();
    // Must come before a book page is requested, since without an engine loadResource can't serve
    // the book's addresses.
    m_topic->setEngine(m_engine);

    QHelpContentWidget* contents = m_engine->contentWidget();
    contents->setObjectName(QStringLiteral("trvContents"));
    // Adding the tree to the layout also makes it a child of the tab page, which is why dropEngine
    // deletes it explicitly.
    m_contentsPage->layout()->addWidget(contents);
    connect(contents, &QHelpContentWidget::linkActivated, this, [this](const QUrl& url) { m_topic->setSource(url); });
    // The book's parts open at once, and the contents follow the topic on show.
    connect(m_engine->contentModel(), &QHelpContentModel::contentsCreated, contents, [this, contents] {
        contents->expandToDepth(0);
        // The contents are built in the background, so a topic may already be on show before its
        // entry exists; the selection is made up for here.
        selectInContents(m_topic->source());
    });
    connect(m_topic, &QTextBrowser::sourceChanged, this, [this](const QUrl& url) { selectInContents(url); });

    QHelpIndexWidget* index = m_engine->indexWidget();
    index->setObjectName(QStringLiteral("lvwIndex"));
    m_indexPage->layout()->addWidget(index);
    // The index widget is the context of this connection. The keyword box outlives it, and the
    // connection has to end when dropEngine deletes the widget.
    connect(m_keyword, &QLineEdit::textChanged, index, [index](const QString& text) { index->filterIndices(text); });
    connect(m_keyword, &QLineEdit::returnPressed, index, &QHelpIndexWidget::activateCurrentItem);
    // A keyword with a single topic goes straight to it; the next connection handles a keyword
    // shared by several topics and offers them as a list.
    connect(index, &QHelpIndexWidget::documentActivated, this,
            [this](const QHelpLink& link, const QString&) { m_topic->setSource(link.url); });
    connect(index, &QHelpIndexWidget::documentsActivated, this,
            [this](const QList<QHelpLink>& links, const QString& keyword) {
                QList<QUrl> urls;
                QStringList titles;
                for (const QHelpLink& l : links) {
                    urls << l.url;
                    titles << l.title;
                }
                showDocuments(urls, titles, keyword);
            });
    // The button needs a page to go to, so it is enabled only now that the engine is in place.
    m_home->setEnabled(true);
    return true;
}

// Returns true only when a topic was found. Without an engine it shows nothing new, so the notice
// openBook left on show stays readable.
bool frmHelp::showContext(int context)
{
    if (!m_engine)
        return false;
    // The book knows its context numbers as text identifiers, so 120 is looked up as "120".
    const QList<QHelpLink> links = m_engine->documentsForIdentifier(QString::number(context));
    if (links.isEmpty()) {
        showNotice(QStringLiteral("Topic Not Found"), QStringLiteral("This topic can't be found"),
                   QStringLiteral("<p>The Instruction Book has no topic for context number <b>")
                       + QString::number(context)
                       + QStringLiteral("</b>; the topic asked for can't be found.</p>"
                                        "<p>The help file may be older than the program.  Look for the subject in the "
                                        "<b>Index</b> tab, or browse the <b>Contents</b> tab.</p>"));
        return false;
    }
    // If several pages carry the same identifier, the first one the engine lists is shown.
    m_topic->setSource(links.first().url);
    return true;
}

void frmHelp::selectInContents(const QUrl& url)
{
    if (!m_engine || !url.isValid())
        return;
    QHelpContentWidget* contents = m_engine->contentWidget();
    QUrl page = url;
    // The part after "#" is dropped, so a jump to a section inside a page still selects the entry
    // of that page.
    page.setFragment(QString());
    const QModelIndex at = contents->indexOf(page);
    if (at.isValid()) {
        // The selection only mirrors the topic on show. With the tree's signals blocked it can't
        // be taken for a user's choice and load a topic in turn.
        const QSignalBlocker quiet(contents);
        contents->setCurrentIndex(at);
        contents->scrollTo(at);
    }
}

QUrl frmHelp::firstContentsPage() const
{
    if (!m_engine)
        return QUrl();
    const QString ns = QHelpEngineCore::namespaceName(m_bookPath);
    const QUrl contents(QStringLiteral("qthelp://%1/book/contents.html").arg(ns));
    // Prefers the book's own contents.html. A book without one opens at the first HTML page the
    // engine lists, and a book without any gives an empty address, which showContents tests for.
    if (m_engine->findFile(contents).isValid())
        return contents;
    const QList<QUrl> pages = m_engine->files(ns, QString(), QStringLiteral("html"));
    return pages.isEmpty() ? QUrl() : pages.first();
}

void frmHelp::showContents()
{
    m_tabs->setCurrentWidget(m_contentsPage);
    if (!m_engine)
        return; // the "can't be found" page stays on show
    const QUrl home = firstContentsPage();
    if (home.isValid())
        m_topic->setSource(home);
    // Puts the focus in the tree so that the arrow keys move through the topics at once.
    if (QWidget* contents = m_engine->contentWidget())
        contents->setFocus();
}

void frmHelp::showIndex()
{
    m_tabs->setCurrentWidget(m_indexPage);
    // Clearing a filled box emits textChanged, which filters the index by an empty text and so
    // removes the narrowing left by the last search.
    m_keyword->clear();
    m_keyword->setFocus();
}

void frmHelp::showHelpOnHelp()
{
    m_topic->setHtml(HelpOnHelpHtml());
}

void frmHelp::present()
{
    // While a modal window of the program waits (a message box, a tool window
    // with a Help button) every other window is blocked; the help window then
    // goes on top of the modal stack so that it can be read and scrolled.
    QWidget* modal = QApplication::activeModalWidget();
    // If this window is itself the active modal one, its modality is left alone; otherwise it
    // would be judged by its own presence.
    if (modal != this) {
        const Qt::WindowModality wanted = modal ? Qt::ApplicationModal : Qt::NonModal;
        if (windowModality() != wanted) {
            const bool shown = isVisible();
            // Qt ignores a change of modality on a visible window, so it is hidden first and the
            // show() below brings it back. For example, help asked for from a message box turns
            // the window application-modal, and a later request with no modal window open makes it
            // non-modal again.
            if (shown)
                hide();
            setWindowModality(wanted);
        }
    }
    // show() alone would leave a minimized window minimized.
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
}

// Comes from the page's title element, so while a notice is on show this is the title of the
// notice.
QString frmHelp::topicTitle() const { return m_topic->documentTitle(); }

QUrl frmHelp::topicUrl() const { return m_topic->source(); }

void frmHelp::closeEvent(QCloseEvent* event)
{
    // Forget this window now, so that help asked for while it is being
    // deleted opens a new one.
    if (s_instance == this)
        s_instance = nullptr;
    QWidget::closeEvent(event);
}

void frmHelp::showNotice(const QString& title, const QString& heading, const QString& paragraphs)
{
    // The text is set directly instead of through an address, so a notice can be shown when no
    // book could be opened.
    m_topic->setHtml(noticeHtml(title, heading, paragraphs));
}

void frmHelp::showDocuments(const QList<QUrl>& urls, const QStringList& titles, const QString& keyword)
{
    QString list = QStringLiteral("<ul>");
    // value(i) gives an empty text when there are fewer titles than addresses, so an untitled
    // topic is listed under its file name: three addresses with two titles show the third by file
    // name.
    for (int i = 0; i < urls.size(); ++i)
        list += QStringLiteral("<li><a href=\"") + escaped(urls.at(i).toString()) + QStringLiteral("\">")
            + escaped(titles.value(i).isEmpty() ? urls.at(i).fileName() : titles.value(i)) + QStringLiteral("</a></li>");
    list += QStringLiteral("</ul>");
    // The keyword is passed unescaped because noticeHtml escapes the heading; escaping it here as
    // well would show the escape codes to the reader.
    showNotice(QStringLiteral("Topics Found"), QStringLiteral("Topics for \u201c") + keyword + QStringLiteral("\u201d"),
               QStringLiteral("<p>Several topics speak of this keyword.  Click the one you want:</p>") + list);
}

void frmHelp::followLink(const QUrl& url)
{
    QUrl target = url;
    if (target.isRelative()) {
        if (!m_topic->source().isValid()) {
            // A built-in page: its links name pages of the book.
            if (!m_engine)
                return;
            // The slash at the end matters: resolving replaces whatever follows the last slash, so
            // without it the "book" folder would be lost from the address.
            target = QUrl(QStringLiteral("qthelp://%1/book/").arg(QHelpEngineCore::namespaceName(m_bookPath)))
                         .resolved(url);
        } else {
            target = m_topic->source().resolved(url);
        }
    }
    const QString scheme = target.scheme();
    // Book pages open in this window; web and mail addresses go to the system's own programs. A
    // link with any other scheme, such as a local file, is ignored.
    if (scheme == QLatin1String("qthelp"))
        m_topic->setSource(target);
    else if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto"))
        QDesktopServices::openUrl(target);
}

QString frmHelp::HelpOnHelpHtml()
{
    // The text describes captions and keys set in buildControls: Alt+B, Alt+F, Alt+C and Alt+K
    // come from the "&" marks there, so a change to a caption has to be repeated here.
    return QStringLiteral(R"(<html><head><title>Using the Help Window</title></head><body>
<h1>Using the Help Window</h1>
<p>The help window shows the <b>Instruction Book</b>, the user's guide to Quillbox.  It stays open beside
your work until you close it, and it closes by itself when you close the window of Quillbox that asked
for it.  Only one help window is open at a time: asking for another topic shows it in the same window.</p>

<h2>The parts of the window</h2>
<ul>
<li><b>The topic</b>, on the right, is the page you are reading.  Underlined words are links: click one
to go to the topic it names.</li>
<li><b>Contents</b>, the first tab on the left, lists the topics of the book in order, grouped by
subject.  Click a title to show that topic; click the arrow before a group to open or close it.</li>
<li><b>Index</b>, the second tab, lists the book's keywords in alphabetical order: window names, tasks
(such as <i>Printing</i> or <i>Deleting records</i>) and messages.</li>
</ul>

<h2>Finding a subject in the Index</h2>
<ol>
<li>Click the <b>Index</b> tab (the <b>Search For Help On...</b> command of the <b>Help</b> menu opens the
window there).</li>
<li>Type the first letters of the word you are looking for into the keyword box.  The list jumps to
the first keyword that matches.</li>
<li>Press <b>Enter</b>, or double-click a keyword, to show its topic.  When several topics share the
keyword, a list of them is shown: click the one you want.</li>
</ol>

<h2>The buttons</h2>
<table border="1" cellpadding="4" cellspacing="0">
<tr><td><b>Back</b></td><td>returns to the topic you read before this one.</td></tr>
<tr><td><b>Forward</b></td><td>goes forward again after <b>Back</b>.</td></tr>
<tr><td><b>Contents Page</b></td><td>shows the first page of the book, with links to every part of it.</td></tr>
<tr><td><b>Using Help</b></td><td>shows this page.</td></tr>
</table>

<h2>Other ways to reach the book</h2>
<ul>
<li><b>F1</b>, the <b>Instruction Book</b> command of the <b>Help</b> menu and the toolbar's help
button show the topic of the window you are working in.</li>
<li>Most tool windows and many messages have a <b>Help</b> button that shows the topic about them.</li>
<li><b>Table of Contents</b>, <b>Search For Help On...</b> and <b>Tutorial</b> in the <b>Help</b> menu open
the book at its contents, its index and its tutorial.</li>
<li>After a failed start-up, the <b>Emergency Help</b> menu's <b>Troubleshooting</b> command shows the
troubleshooting topic.</li>
</ul>

<h2>Keys</h2>
<table border="1" cellpadding="4" cellspacing="0">
<tr><td><b>Alt+B</b>, <b>Alt+F</b></td><td>Back and Forward</td></tr>
<tr><td><b>Alt+C</b></td><td>the contents page</td></tr>
<tr><td><b>Alt+K</b></td><td>the keyword box of the Index (when the Index tab is shown)</td></tr>
<tr><td><b>Ctrl+C</b></td><td>copies the text you have selected in the topic</td></tr>
</table>

<p>If the window says that the Instruction Book <b>can't be found</b>, the file <b>Qbx.hlp</b> is missing
from the folder that holds the Quillbox program: copy it back there, or install the program again.</p>
</body></html>)");
}
