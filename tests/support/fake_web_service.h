#pragma once

// A tiny HTTP server on the loopback interface that stands in for the image search service and
// the servers of its pictures: each path has a canned answer, and every request line is kept.

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QHash>
#include <QHostAddress>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

#include <vector>

namespace loomstep::test {

struct TFakeAnswer {
    int Status = 200;
    QByteArray Body;
    bool Stall = false;  // never answers
};

class TFakeWebService {
public:
    TFakeWebService()
    {
        FServer.listen(QHostAddress::LocalHost);
        QObject::connect(&FServer, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* S = FServer.nextPendingConnection()) {
                FSockets.emplace_back(S);
                QObject::connect(S, &QTcpSocket::readyRead, S, [this, S] { Read(S); });
            }
        });
    }
    ~TFakeWebService()
    {
        for (auto& S : FSockets)
            if (S) S->abort();
    }

    // "http://127.0.0.1:port"
    QString Base() const { return QStringLiteral("http://127.0.0.1:%1").arg(FServer.serverPort()); }
    quint16 Port() const { return FServer.serverPort(); }
    void Set(const QByteArray& Path, TFakeAnswer Answer) { FAnswers[Path] = std::move(Answer); }
    // Request lines ("GET /api/?... HTTP/1.1") in order, and the last request's user agent.
    QStringList Requests;
    QByteArray UserAgent;

    // A search answer: TotalHits and one hit per picture address, the thumbnail and page on this server.
    QByteArray Answer(int TotalHits, const QStringList& Pictures) const
    {
        QByteArray Hits;
        for (const QString& P : Pictures) {
            if (!Hits.isEmpty()) Hits += ',';
            Hits += "{\"previewURL\":\"" + Base().toUtf8() + "/thumb.png\",\"webformatURL\":\"" + P.toUtf8() +
                    "\",\"pageURL\":\"" + Base().toUtf8() + "/page.html\"}";
        }
        return "{\"totalHits\":" + QByteArray::number(TotalHits) + ",\"total\":" + QByteArray::number(TotalHits) +
               ",\"hits\":[" + Hits + "]}";
    }

private:
    void Read(QTcpSocket* S)
    {
        QByteArray& Buffer = FBuffers[S];
        Buffer += S->readAll();
        if (!Buffer.startsWith("GET ") && Buffer.size() >= 4) {
            // Not plain HTTP (a TLS hello): answer nonsense and hang up.
            S->write("garbage\r\n");
            S->disconnectFromHost();
            return;
        }
        const qsizetype End = Buffer.indexOf("\r\n\r\n");
        if (End < 0) return;
        const QByteArray Head = Buffer.left(End);
        Buffer.clear();
        const QList<QByteArray> Lines = Head.split('\n');
        const QByteArray RequestLine = Lines.value(0).trimmed();
        Requests << QString::fromLatin1(RequestLine);
        for (const QByteArray& L : Lines)
            if (L.toLower().startsWith("user-agent:")) UserAgent = L.mid(11).trimmed();
        QByteArray Path = RequestLine.split(' ').value(1);
        Path = Path.left(Path.indexOf('?') < 0 ? Path.size() : Path.indexOf('?'));
        const auto It = FAnswers.constFind(Path);
        const TFakeAnswer A = It == FAnswers.cend() ? TFakeAnswer{404, "missing"} : *It;
        if (A.Stall) return;
        S->write("HTTP/1.1 " + QByteArray::number(A.Status) + " X\r\nContent-Length: " + QByteArray::number(A.Body.size()) +
                 "\r\nConnection: close\r\n\r\n");
        S->write(A.Body);
        S->disconnectFromHost();
    }

    QTcpServer FServer;
    std::vector<QPointer<QTcpSocket>> FSockets;
    QHash<QTcpSocket*, QByteArray> FBuffers;
    QHash<QByteArray, TFakeAnswer> FAnswers;
};

// A valid PNG of W x H pixels in one colour.
inline QByteArray PngBytes(int W, int H, unsigned Argb)
{
    QImage Image(W, H, QImage::Format_ARGB32);
    Image.fill(Argb);
    QByteArray Out;
    QBuffer Buffer(&Out);
    Buffer.open(QIODevice::WriteOnly);
    Image.save(&Buffer, "PNG");
    return Out;
}

}  // namespace loomstep::test
