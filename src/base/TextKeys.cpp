#include "base/TextKeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

namespace CodeMod {

namespace {

// Sees every key press before the widget it is meant for. A key press
// reaches a widget only when no shortcut took it (the shortcut map is asked
// first, with ShortcutOverride), so an Alt combination arriving at a text
// box is one that no command wanted. It is handed on without its text:
// the box doesn't type it, and the box's window may still act on the key.
// AltGr is not Alt: the characters a layout puts on AltGr arrive without
// the Alt modifier (X11 reports AltGr as a group switch), and Ctrl+Alt,
// which other systems use for AltGr, is left alone too.
class TextKeyRule : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers mods = key->modifiers();
        if (!(mods & Qt::AltModifier) || (mods & Qt::ControlModifier) || key->text().isEmpty())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        // Widgets that take typed text are those that take input-method text.
        if (!widget->testAttribute(Qt::WA_InputMethodEnabled))
            return false;
        QKeyEvent bare(key->type(), key->key(), mods, key->nativeScanCode(), key->nativeVirtualKey(),
                       key->nativeModifiers(), QString(), key->isAutoRepeat(), key->count(), key->device());
        QCoreApplication::sendEvent(widget, &bare); // on to the widget's parents as usual
        key->accept(); // the key with its text goes no further
        return true;
    }
};

QPointer<TextKeyRule> g_rule;

} // namespace

void EnforceTextKeyRule()
{
    if (g_rule || !qApp)
        return;
    g_rule = new TextKeyRule(qApp);
    qApp->installEventFilter(g_rule);
}

} // namespace CodeMod
