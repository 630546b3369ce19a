#include "base/QuitSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace CodeMod {

namespace {

int g_pipe[2] = {-1, -1}; // [0] written by the handler, [1] read by the notifier
std::function<void(int)> g_onSignal;

void handler(int signal)
{
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    // A full pipe already holds a signal to answer: dropping this one loses nothing.
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[0], &number, 1);
    errno = saved;
}

void readSignals()
{
    unsigned char numbers[16];
    const ssize_t got = ::read(g_pipe[1], numbers, sizeof numbers);
    for (ssize_t i = 0; i < got; ++i)
        if (g_onSignal)
            g_onSignal(numbers[i]);
}

} // namespace

void InstallQuitSignals(std::function<void(int signal)> onSignal)
{
    g_onSignal = std::move(onSignal);
    if (g_pipe[0] >= 0)
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pipe) != 0)
        return; // the signals keep their default: the program ends at once
    for (int fd : g_pipe)
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    auto* notifier = new QSocketNotifier(g_pipe[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] { readSignals(); });
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGHUP, SIGINT})
        ::sigaction(signal, &action, nullptr);
}

} // namespace CodeMod
