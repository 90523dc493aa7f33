// Writes the deal information document of the demo deal in tests/fixtures/deals to
// the file named by the first argument, dated by the second (yyyy-MM-dd); with a
// third argument "no-cargo" the deal has no shippers. Read back by
// check_deal_document.py.
#include "common/ReferenceLists.h"
#include "deals/DealDocument.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

namespace {

QString fixture(const char *name)
{
    QFile f(QStringLiteral(BRONTAL_FIXTURES "/deals/") + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    ReferenceLists lists;
    lists.slCurrencies.append({QStringLiteral("978"), QStringLiteral("EUR"), QStringLiteral("2"), QStringLiteral("0"),
                               QStringLiteral("1")});
    terminal::DealDocumentInput in;
    in.firms = fixture("firms.txt");
    in.traders = fixture("traders.txt");
    in.cargo = args.value(3) == QLatin1String("no-cargo") ? QString() : fixture("cargo.txt");
    in.deal = fixture("deal.txt");
    in.sectionCaption = QStringLiteral("Лесоматериалы");
    in.locationCaption = QStringLiteral("Местонахождение товара");
    in.sessionId = 41;
    in.today = QDate::fromString(args.at(2), QStringLiteral("yyyy-MM-dd"));
    QString error;
    if (!terminal::DealDocument::write(terminal::DealDocument::layout(lists, in), args.at(1), &error)) {
        QTextStream(stderr) << error << '\n';
        return 1;
    }
    return 0;
}
