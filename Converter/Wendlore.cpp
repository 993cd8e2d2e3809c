// Entry point of the wendlore program.
#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Wendlore"));
    QCoreApplication::setApplicationVersion(QStringLiteral(WENDLORE_VERSION));
    QTextStream out(stdout);
    const QStringList args = app.arguments();
    if (args.size() > 1 && (args[1] == QLatin1String("-v") || args[1] == QLatin1String("-version"))) {
        out << "Wendlore " << WENDLORE_VERSION << Qt::endl;
        return 0;
    }
    out << "Wendlore " << WENDLORE_VERSION << Qt::endl;
    return 0;
}
