// Linked into every test program. Before main runs, the program gets a home of its own, fresh and
// empty, and every per-user folder Qt looks at points into it; it is removed when the program ends.
// So a test that clears the settings store clears only its own, whether ctest or a person starts it.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

class IsolatedHome
{
public:
    IsolatedHome() : m_home(Homes() + QStringLiteral("/home-XXXXXX"))
    {
        if (!m_home.isValid()) {
            std::fprintf(stderr, "cannot make a home for this test under %s; not running\n",
                         qPrintable(Homes()));
            std::exit(2);
        }
        const QString home = m_home.path();
        const QString runtime = home + QStringLiteral("/run");
        QDir().mkdir(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        Set("HOME", home);
        Set("XDG_CONFIG_HOME", home + QStringLiteral("/.config"));
        Set("XDG_DATA_HOME", home + QStringLiteral("/.local/share"));
        Set("XDG_STATE_HOME", home + QStringLiteral("/.local/state"));
        Set("XDG_CACHE_HOME", home + QStringLiteral("/.cache"));
        Set("XDG_RUNTIME_DIR", runtime);
    }

private:
    // The folder the homes go in, made first: the first test of a fresh build finds none.
    // TARNWICK_TEST_HOMES moves it, so that a fresh one can be tried.
    static QString Homes()
    {
        const QString homes = qEnvironmentVariableIsEmpty("TARNWICK_TEST_HOMES")
                                  ? QStringLiteral(TARNWICK_TEST_HOMES)
                                  : qEnvironmentVariable("TARNWICK_TEST_HOMES");
        QDir().mkpath(homes);
        return homes;
    }
    static void Set(const char* name, const QString& value) { qputenv(name, QFile::encodeName(value)); }

    QTemporaryDir m_home;
};

const IsolatedHome g_isolatedHome;

} // namespace
