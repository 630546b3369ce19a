/*
 * Reads, writes and removes passwords in the desktop's keyring through qtkeychain jobs. Read,
 * Write and Remove each put a job on the stack and hand it to run(), which spins an event loop
 * until the job ends or a time limit passes; ReadLater lets a job on the heap finish by itself.
 * When a test backend is set, each of these goes to it instead and no job is made.
 */
#include "support/PasswordKeeper.h"

#include <QEventLoop>
#include <QTimer>
#include <qt6keychain/keychain.h>

namespace Support {

namespace {

const QString Service = QStringLiteral("Quillbox support mail");
constexpr int KeyringWait = 20000; // a locked keyring may ask the user first

std::optional<PasswordKeeper::Backend>& testBackend()
{
    static std::optional<PasswordKeeper::Backend> backend;
    return backend;
}

// Runs a job to its end; its error code.
QKeychain::Error run(QKeychain::Job& job)
{
    // The job lives on the caller's stack, so it mustn't delete itself when it finishes.
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    QEventLoop wait;
    bool finished = false;
    QObject::connect(&job, &QKeychain::Job::finished, &wait, [&] {
        finished = true;
        wait.quit();
    });
    QTimer::singleShot(KeyringWait, &wait, &QEventLoop::quit);
    job.start();
    // A job may finish inside start(). The quit() would then come before the loop runs and have no
    // effect, and exec() would wait out the whole time limit.
    if (!finished)
        wait.exec();
    return finished ? job.error() : QKeychain::OtherError;
}

} // namespace

QString PasswordKeeper::EntryName(const QString& login, const QString& host)
{
    // Only the host is put in lower case, so " Ann " and "Mail.Example.ORG" give "Ann on
    // mail.example.org".
    return login.trimmed() + QStringLiteral(" on ") + host.trimmed().toLower();
}

PasswordKeeper::Found PasswordKeeper::Read(const QString& entry)
{
    if (testBackend())
        return testBackend()->read(entry);
    QKeychain::ReadPasswordJob job(Service);
    job.setKey(entry);
    const QKeychain::Error error = run(job);
    Found found;
    // An entry that isn't found still counts as a keyring that answered; it only leaves the
    // password unset.
    found.keyringAvailable = error == QKeychain::NoError || error == QKeychain::EntryNotFound;
    if (error == QKeychain::NoError)
        found.password = job.textData();
    return found;
}

void PasswordKeeper::ReadLater(const QString& entry, QObject* context, std::function<void(const Found&)> done)
{
    if (testBackend()) {
        done(testBackend()->read(entry));
        return;
    }
    auto* job = new QKeychain::ReadPasswordJob(Service);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(entry);
    QObject::connect(job, &QKeychain::Job::finished, context, [job, done = std::move(done)] {
        Found found;
        found.keyringAvailable = job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound;
        if (job->error() == QKeychain::NoError)
            found.password = job->textData();
        done(found);
    });
    job->start();
}

bool PasswordKeeper::Write(const QString& entry, const QString& password)
{
    if (testBackend())
        return testBackend()->write(entry, password);
    QKeychain::WritePasswordJob job(Service);
    job.setKey(entry);
    job.setTextData(password);
    return run(job) == QKeychain::NoError;
}

void PasswordKeeper::Remove(const QString& entry)
{
    if (testBackend()) {
        testBackend()->remove(entry);
        return;
    }
    QKeychain::DeletePasswordJob job(Service);
    job.setKey(entry);
    run(job);
}

void PasswordKeeper::SetBackendForTesting(std::optional<Backend> backend) { testBackend() = std::move(backend); }

} // namespace Support
