/*
 * Checks how LinkNetwork::read judges a listen address together with a list of allowed addresses.
 * The call returns a problem text, empty when the input is accepted, and leaves the parsed
 * addresses and a possible warning in the object. The table test runs one row per form and follows
 * one of two paths: accepted rows have their parsed result compared, refused rows the start of the
 * message. A second test repeats a few refusals with the settings file as the source, where the
 * wording has to differ.
 */
#include "linknetwork.h"

#include <QtTest>

// The forms pilots give --listen and --allow (or the settings' [Link]): a
// form that can work is taken as meant, one that never could is refused at
// start with what to write instead.
class tst_LinkNetwork : public QObject
{
    Q_OBJECT

private slots:
    void shouldTakeWhatCanWorkAndSayWhatCannot_data();
    void shouldTakeWhatCanWorkAndSayWhatCannot();
    void shouldNameTheSettingsKeysWhenReadFromTheFile();
};

void tst_LinkNetwork::shouldTakeWhatCanWorkAndSayWhatCannot_data()
{
    QTest::addColumn<QString>("listen");
    QTest::addColumn<QStringList>("allow");
    QTest::addColumn<QString>("problem"); // the start of it; empty when taken
    QTest::addColumn<QString>("allowed"); // as taken, "address/bits; …"
    QTest::addColumn<QString>("warning");

    // The usual valid allow list, used where the listen side is what the row is about.
    const QStringList one{QStringLiteral("192.168.1.30")};
    // Empty input on both sides is valid: the listen address stays null and nobody is added to the
    // allowed list.
    QTest::newRow("nothing: loopback only") << "" << QStringList() << "" << "" << "";
    // A single address is stored as a range of its full length, here 32 bits.
    QTest::newRow("one computer") << "192.168.1.20" << one << "" << "192.168.1.30/32" << "";
    QTest::newRow("a range") << "192.168.1.20" << QStringList{"192.168.1.0/24"} << "" << "192.168.1.0/24" << "";
    QTest::newRow("IPv6 both sides") << "fd00::20" << QStringList{"fd00::/64"} << "" << "fd00::/64" << "";
    // Accepted, but with a warning. The warning is compared in full, unlike a problem, of which
    // only the start is fixed.
    QTest::newRow("every address, said plainly") << "192.168.1.20" << QStringList{"0.0.0.0/0"} << "" << "0.0.0.0/0"
                                                 << "--allow 0.0.0.0/0 lets every computer of every network link";
    // Each of the two options needs the other, so giving just one is refused, here and in the next
    // row.
    QTest::newRow("listen without anyone allowed") << "192.168.1.20" << QStringList()
                                                   << "--listen 192.168.1.20 needs --allow" << "" << "";
    QTest::newRow("allow without listen") << "" << one << "--allow needs --listen" << "" << "";
    QTest::newRow("listen on a part of an address") << "10.88" << one << "--listen takes an address of this computer"
                                                    << "" << "";
    QTest::newRow("listen on a host name") << "cockpit.local" << one
                                           << "--listen takes an address of this computer" << "" << "";
    QTest::newRow("listen on a part over 255") << "192.168.1.300" << one
                                               << "--listen takes an address of this computer" << "" << "";
    // A wildcard would listen on all interfaces at once. The message therefore says "one address"
    // where the rows above say "an address".
    QTest::newRow("listen on the IPv4 wildcard") << "0.0.0.0" << one << "--listen takes one address of this computer"
                                                 << "" << "";
    QTest::newRow("listen on the IPv6 wildcard") << "::" << QStringList{"fd00::/64"}
                                                 << "--listen takes one address of this computer" << "" << "";
    // The message gives the plain IPv4 form to write instead, taken from the last part of the
    // address.
    QTest::newRow("listen on IPv4 written as IPv6") << "::ffff:10.88.0.1" << one
                                                    << "--listen takes an IPv4 address as such (10.88.0.1)" << ""
                                                    << "";
    QTest::newRow("listen on another loopback address") << "127.0.0.2" << one
                                                        << "--listen names a network address of this computer" << ""
                                                        << "";
    QTest::newRow("listen on IPv6 loopback") << "::1" << QStringList{"fd00::/64"}
                                             << "--listen names a network address of this computer" << "" << "";
    QTest::newRow("allow a part of an address") << "192.168.1.20" << QStringList{"10"}
                                                << "--allow takes an address or address/bits" << "" << "";
    QTest::newRow("allow a part of a range") << "192.168.1.20" << QStringList{"10.88/16"}
                                             << "--allow takes an address or address/bits" << "" << "";
    // An IPv4 address has 32 bits, so 33 is the first length too many.
    QTest::newRow("allow 33 bits") << "192.168.1.20" << QStringList{"192.168.1.0/33"}
                                   << "--allow takes an address or address/bits" << "" << "";
    QTest::newRow("allow -1 bits") << "192.168.1.20" << QStringList{"192.168.1.0/-1"}
                                   << "--allow takes an address or address/bits" << "" << "";
    QTest::newRow("allow words for bits") << "192.168.1.20" << QStringList{"192.168.1.0/abc"}
                                          << "--allow takes an address or address/bits" << "" << "";
    QTest::newRow("allow a host name") << "192.168.1.20" << QStringList{"simulator.local"}
                                       << "--allow takes an address or address/bits" << "" << "";
    QTest::newRow("allow a mask with holes") << "192.168.1.20" << QStringList{"192.168.1.0/255.0.255.0"}
                                             << "--allow takes an address or address/bits" << "" << "";
    // A well-formed range is still refused when its address family differs from that of the listen
    // address, as no peer could ever match it.
    QTest::newRow("allow IPv6 with an IPv4 listen address")
        << "192.168.1.20" << QStringList{"fd00::/64"}
        << "--allow fd00::/64 can never link: the panel listens on 192.168.1.20, an IPv4 address" << "" << "";
    QTest::newRow("allow IPv4 written as IPv6") << "192.168.1.20" << QStringList{"::ffff:192.168.1.30"}
                                                << "--allow ::ffff:192.168.1.30 can never link" << "" << "";
    // One bad entry refuses the whole list, even after a good one.
    QTest::newRow("one bad entry among good ones") << "192.168.1.20" << QStringList{"192.168.1.30", "10"}
                                                   << "--allow takes an address or address/bits" << "" << "";
}

void tst_LinkNetwork::shouldTakeWhatCanWorkAndSayWhatCannot()
{
    QFETCH(QString, listen);
    QFETCH(QStringList, allow);
    QFETCH(QString, problem);
    QFETCH(QString, allowed);
    QFETCH(QString, warning);

    LinkNetwork network;
    // Without a third argument the messages name the command-line options, as the table expects.
    const QString said = network.read(listen, allow);
    if (problem.isEmpty()) {
        QCOMPARE(said, QString());
        QStringList taken;
        // Each allowed entry is a pair of address and bit count, written back here as
        // address/bits. The joined text also fixes the order of the entries.
        for (const auto &subnet : network.allowed)
            taken << QStringLiteral("%1/%2").arg(subnet.first.toString()).arg(subnet.second);
        QCOMPARE(taken.join(QStringLiteral("; ")), allowed);
        // A null listen address has to mean that none was given, and nothing else.
        QCOMPARE(network.listen.isNull(), listen.isEmpty());
    } else {
        // Only the beginning is fixed, so the advice after it can be reworded without touching the
        // table. The whole message is printed if the check fails.
        QVERIFY2(said.startsWith(problem), qPrintable(said));
    }
    // Compared for refused rows too, which must leave no warning behind.
    QCOMPARE(network.warning, warning);
}

// Read from the settings file, a problem names the key, not an option the
// pilot never typed.
void tst_LinkNetwork::shouldNameTheSettingsKeysWhenReadFromTheFile()
{
    // One object serves three reads in a row, so each has to give its own answer whatever the one
    // before it found.
    LinkNetwork network;
    QVERIFY(network.read(QStringLiteral("10.88"), {QStringLiteral("10.88.0.2")}, LinkSource::Settings)
                .startsWith(QLatin1String("[Link] listen= takes an address of this computer")));
    // The message has to quote the value whole, not just the first of the two addresses.
    QVERIFY(network.read(QStringLiteral("10.88.0.1, 10.88.0.9"), {QStringLiteral("10.88.0.2")}, LinkSource::Settings)
                .contains(QLatin1String("not \"10.88.0.1, 10.88.0.9\"")));
    QVERIFY(network.read(QString(), {QStringLiteral("10.88.0.2")}, LinkSource::Settings)
                .startsWith(QLatin1String("[Link] allow= needs [Link] listen=")));
}

QTEST_GUILESS_MAIN(tst_LinkNetwork)
#include "tst_linknetwork.moc"
