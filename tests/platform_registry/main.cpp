/*
 * Runs three test classes from one executable, each created by its factory and destroyed after its
 * run. Each class gets the command line through argsFor, so a test function named there reaches
 * only the class that declares it. The exit code is 1 when any class reports a failure.
 */
#include <QCoreApplication>
#include <QMetaMethod>
#include <QTest>
#include <memory>
#include <optional>

QObject *createTestRegistry();
QObject *createTestRegFile();
QObject *createTestSvreg();

namespace {

// The arguments for one test class: the test functions named on the command line that the class
// has, every option; nullopt when functions were named and none is the class's.
std::optional<QStringList> argsFor(const QObject *test, const QStringList &all)
{
    // Options whose next argument is their value; it is copied along with the option so it is
    // never taken for a function name.
    static const QStringList withValue = {"-o",        "-maxwarnings", "-eventdelay",
                                          "-keydelay", "-mousedelay",  "-seed"};
    QStringList out{all.front()};
    bool named = false;
    bool mine = false;
    for (qsizetype i = 1; i < all.size(); ++i) {
        const QString &a = all[i];
        if (a.startsWith(QLatin1Char('-'))) {
            out.append(a);
            if (withValue.contains(a) && i + 1 < all.size())
                out.append(all[++i]);
            continue;
        }
        named = true;
        // "read:empty" is looked up as the slot read(), since the tag after the colon selects a
        // data row.
        const QString function = a.section(QLatin1Char(':'), 0, 0);
        if (test->metaObject()->indexOfMethod(
                QMetaObject::normalizedSignature(qPrintable(function + "()"))) >= 0) {
            out.append(a);
            mine = true;
        }
    }
    if (named && !mine)
        return std::nullopt;
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList all = QCoreApplication::arguments();
    int failures = 0;
    for (auto create : {createTestRegistry, createTestRegFile, createTestSvreg}) {
        std::unique_ptr<QObject> test(create());
        const std::optional<QStringList> args = argsFor(test.get(), all);
        if (args)
            failures += QTest::qExec(test.get(), *args);
    }
    // qExec returns a failure count per class; the sum collapses to 0 or 1.
    return failures == 0 ? 0 : 1;
}
