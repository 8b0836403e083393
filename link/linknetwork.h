#ifndef LINKNETWORK_H
#define LINKNETWORK_H

#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// An address and the number of its leading bits that a peer must share:
// 10.88.0.0/16, or one address with all of its bits.
using Subnet = QPair<QHostAddress, int>;

// Where the link's network settings come from, which its messages name.
enum class LinkSource { CommandLine, Settings };

// Where the link is served beyond loopback, and to whom: from --listen and
// --allow, or from the settings file's [Link] section.
struct LinkNetwork {
    QHostAddress listen; // null: loopback only
    QList<Subnet> allowed;
    // What the pilot should know though it is allowed (every address let
    // in), or nothing.
    QString warning;

    // Reads listen and allow as given; empty when they make sense, otherwise
    // what is wrong, naming the option or key. Only whole addresses are
    // read (four parts for IPv4: Qt would read "10.88" as 10.0.0.88), and
    // only what can work: one network address of this computer (not a
    // wildcard, not loopback, which is always served, not IPv4 written as
    // IPv6), and peers of its kind. A listen address needs someone allowed:
    // an open port would let any device of the network set the LEDs and read
    // the frequency; and allowed peers need a listen address to reach.
    QString read(const QString &listenText, const QStringList &allowTexts,
                 LinkSource source = LinkSource::CommandLine);
};

#endif // LINKNETWORK_H
