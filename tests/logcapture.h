#ifndef LOGCAPTURE_H
#define LOGCAPTURE_H

#include <QStringList>
#include <QtGlobal>

// What the code under test logs, as well as Qt Test's own handling of it.
class LogCapture
{
public:
    LogCapture() { previous = qInstallMessageHandler(&LogCapture::handle); instance = this; }
    ~LogCapture()
    {
        qInstallMessageHandler(previous);
        instance = nullptr;
    }

    QStringList lines;

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (instance) {
            instance->lines << message;
            instance->previous(type, context, message);
        }
    }

    static inline LogCapture *instance = nullptr;
    QtMessageHandler previous = nullptr;
};

#endif // LOGCAPTURE_H
