/*
 * Searches a web image service, pages through its JSON answers and downloads thumbnails and
 * pictures, with every network byte counted against a limit. The free functions validate the
 * server setting, build the request address, parse answers and sniff picture formats; TWebFetcher
 * runs each GET and reduces the outcome to one TFetchResult passed to a callback. TWebSearch sits
 * above the fetcher and keeps the session state: the encoded keywords, the page shown, and the
 * replies in flight. A new search or page cancels the previous search reply and its thumbnails. A
 * finished picture is written to a new file in the work folder and test-loaded before it is
 * reported.
 */
#include "web_search.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryFile>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "picture_loader.h"

namespace loomstep {

namespace {

// Marks the pictures this code writes, so that earlier ones can be found and removed from the work
// folder.
constexpr char PictureFilePrefix[] = "searchimage-";

// Matches the name "localhost" in any case, or a literal IP address that is a loopback address;
// any other host name gives a null QHostAddress and so false.
bool IsLoopbackHost(const QString& Host)
{
    if (Host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) return true;
    const QHostAddress Address(Host);
    return !Address.isNull() && Address.isLoopback();
}

}  // namespace

// Works on the UTF-8 bytes, not on characters, so a non-ASCII letter becomes several escapes: "é"
// becomes "%C3%A9", "red car" becomes "red+car" and "a&b" becomes "a%26b".
QByteArray EncodeKeywords(const QString& Keywords)
{
    static constexpr char Hex[] = "0123456789ABCDEF";
    QByteArray Out;
    for (const char C : Keywords.toUtf8()) {
        const auto B = static_cast<unsigned char>(C);
        if ((B >= 'A' && B <= 'Z') || (B >= 'a' && B <= 'z') || (B >= '0' && B <= '9') || B == '-' || B == '.' ||
            B == '_') {
            Out += char(B);
        } else if (B == ' ') {
            Out += '+';
        } else {
            Out += '%';
            // The high nibble and then the low nibble, each mapped through the uppercase digit
            // table.
            Out += Hex[B >> 4];
            Out += Hex[B & 15];
        }
    }
    return Out;
}

// Base is written only on success; on any rejection it keeps whatever the caller passed in.
bool CheckSearchServer(const QString& Server, QUrl& Base)
{
    const QUrl U(Server.trimmed(), QUrl::StrictMode);
    // User info, a query or a fragment would be carried into the request, so a server setting with
    // any of them is refused.
    if (!U.isValid() || U.host().isEmpty() || !U.userInfo().isEmpty() || U.hasQuery() || U.hasFragment()) return false;
    // Only an empty path or "/" is accepted, because the request path is always appended here.
    if (!U.path().isEmpty() && U.path() != QStringLiteral("/")) return false;
    const QString Scheme = U.scheme().toLower();
    if (Scheme != QStringLiteral("https") && !(Scheme == QStringLiteral("http") && IsLoopbackHost(U.host())))
        return false;
    Base = QUrl();
    Base.setScheme(Scheme);
    Base.setHost(U.host());
    // When the setting has no port, port() is -1, which leaves Base on the scheme's default port.
    Base.setPort(U.port());
    return true;
}

// The key goes through the same encoding as the keywords, while EncodedKeywords must already be
// encoded, as Search stores them.
QUrl SearchRequestUrl(const QUrl& Base, const QString& Key, const QByteArray& EncodedKeywords, int Page)
{
    QByteArray S = Base.toEncoded(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
    S += "/api/?key=" + EncodeKeywords(Key) + "&q=" + EncodedKeywords + "&image_type=all&pretty=true&per_page=" +
         QByteArray::number(ResultsPerPage) + "&page=" + QByteArray::number(Page) + "&safesearch=true";
    // StrictMode makes a malformed result an invalid QUrl, which Get then rejects as not being a
    // web address.
    return QUrl::fromEncoded(S, QUrl::StrictMode);
}

// Relative addresses, addresses without a host, and any scheme other than http or https give
// false.
bool IsWebAddress(const QString& Address)
{
    const QUrl U(Address, QUrl::StrictMode);
    if (!U.isValid() || U.host().isEmpty()) return false;
    const QString Scheme = U.scheme().toLower();
    return Scheme == QStringLiteral("http") || Scheme == QStringLiteral("https");
}

// Any kind other than hits or error, akNoMatch included, falls through to the no-match text.
QString TSearchAnswer::Message() const
{
    switch (Kind) {
    case TAnswerKind::akHits: return {};
    case TAnswerKind::akError: return QString::fromLatin1(websearch_msg::SearchError);
    case TAnswerKind::akNoMatch: break;
    }
    return QString::fromLatin1(websearch_msg::NoMatch);
}

// A returns as akNoMatch by default, so an empty body, invalid JSON or a top-level value that is
// not an object all read as no match.
TSearchAnswer ParseSearchAnswer(const QByteArray& Body)
{
    TSearchAnswer A;
    QJsonParseError Parse{};
    const QJsonDocument Doc = QJsonDocument::fromJson(Body, &Parse);
    if (Body.trimmed().isEmpty() || Parse.error != QJsonParseError::NoError || !Doc.isObject()) return A;
    const QJsonObject O = Doc.object();
    const QJsonValue Total = O.value(QStringLiteral("totalHits"));
    const QJsonValue Hits = O.value(QStringLiteral("hits"));
    // An object without a numeric totalHits or a hits array counts as an error rather than as no
    // match.
    if (!Total.isDouble() || !Hits.isArray()) {
        A.Kind = TAnswerKind::akError;
        return A;
    }
    // The count only drives the pager; a hostile value must not overflow it.
    const double T = Total.toDouble();
    // A non-finite or non-positive count becomes 0, and a count such as 1e300 is clamped to
    // INT_MAX, from which PagerFor's arithmetic cannot overflow.
    A.TotalHits = std::isfinite(T) && T > 0 ? int(std::min(T, double(std::numeric_limits<int>::max()))) : 0;
    static const QStringList Extensions{QStringLiteral(".jpg"), QStringLiteral(".jpeg"), QStringLiteral(".gif"),
                                        QStringLiteral(".bmp"), QStringLiteral(".png")};
    for (const QJsonValue& V : Hits.toArray()) {
        const QJsonObject H = V.toObject();
        const QJsonValue P = H.value(QStringLiteral("previewURL"));
        const QJsonValue W = H.value(QStringLiteral("webformatURL"));
        const QJsonValue G = H.value(QStringLiteral("pageURL"));
        // One malformed hit makes the whole answer an error, and any hits already collected are
        // dropped.
        if (!V.isObject() || !P.isString() || !W.isString() || !G.isString()) {
            A.Kind = TAnswerKind::akError;
            A.Hits.clear();
            return A;
        }
        const TSearchHit Hit{P.toString(), W.toString(), G.toString()};
        const bool Picture = std::any_of(Extensions.begin(), Extensions.end(), [&](const QString& E) {
            return Hit.WebformatURL.endsWith(E, Qt::CaseInsensitive);
        });
        // Only the picture address's suffix is checked, so a picture address that ends in a query
        // string after its extension is skipped; such hits are dropped silently rather than
        // failing the answer.
        if (!Picture || !IsWebAddress(Hit.PreviewURL) || !IsWebAddress(Hit.WebformatURL) || !IsWebAddress(Hit.PageURL))
            continue;
        // One page holds what we asked for; a longer list would only start more downloads.
        if (int(A.Hits.size()) < ResultsPerPage) A.Hits.push_back(Hit);
    }
    // Hits that were all filtered out give no match, not an error.
    A.Kind = A.Hits.empty() ? TAnswerKind::akNoMatch : TAnswerKind::akHits;
    return A;
}

// Pages is a ceiling division: 25 hits give (25 - 1) / 12 + 1 = 3 pages, and 12 hits give 1. For
// page 3 of 3, Prev is enabled, Next is disabled and the label reads "Page 3 of 3".
TPager PagerFor(int Page, int TotalHits)
{
    TPager P;
    P.Pages = TotalHits > 0 ? (TotalHits - 1) / ResultsPerPage + 1 : 0;
    // With no hits or a page below 1, the default pager comes back: page 1, both buttons off and
    // an empty label.
    if (Page <= 0 || P.Pages <= 0) return P;
    P.Page = Page;
    P.PrevEnabled = Page > 1;
    P.NextEnabled = Page < P.Pages;
    P.Label = QStringLiteral("Page %1 of %2").arg(Page).arg(P.Pages);
    return P;
}

// Only the leading signature decides the format; the file extension and any content type are
// ignored.
TPictureFormat PictureFormatOf(const QByteArray& Bytes)
{
    if (Bytes.startsWith("GIF87a") || Bytes.startsWith("GIF89a")) return TPictureFormat::pfGif;
    if (Bytes.startsWith("\xFF\xD8\xFF")) return TPictureFormat::pfJpeg;
    if (Bytes.startsWith("\x89PNG\r\n\x1A\n")) return TPictureFormat::pfPng;
    // A body that starts with "BM" must also be longer than 14 bytes to count as a bitmap.
    if (Bytes.startsWith("BM") && Bytes.size() > 14) return TPictureFormat::pfBmp;
    return TPictureFormat::pfNone;
}

QString PictureExtension(TPictureFormat Format)
{
    switch (Format) {
    case TPictureFormat::pfGif: return QStringLiteral("gif");
    case TPictureFormat::pfJpeg: return QStringLiteral("jpg");
    case TPictureFormat::pfPng: return QStringLiteral("png");
    case TPictureFormat::pfBmp: return QStringLiteral("bmp");
    case TPictureFormat::pfNone: break;
    }
    return {};
}

// Limit is shown in whole MiB, so AnswerLimit reads "4 MiB" and PictureLimit "20 MiB"; the timeout
// text uses TransferTimeout, which gives 30 seconds.
QString FetchFailureReason(TFetchError Error, qint64 Limit)
{
    switch (Error) {
    case TFetchError::feNotWeb: return QStringLiteral("the address is not a web address");
    case TFetchError::feHostNotFound: return QStringLiteral("the server's name was not found");
    case TFetchError::feRefused: return QStringLiteral("the connection was refused");
    case TFetchError::feTls: return QStringLiteral("the secure connection could not be established");
    case TFetchError::feTimeout:
        return QStringLiteral("no answer within %1 seconds").arg(TransferTimeout / 1000);
    case TFetchError::feTooLarge: return QStringLiteral("the answer is larger than %1 MiB").arg(Limit >> 20);
    case TFetchError::feStatus: return QStringLiteral("the server answered with an error");
    case TFetchError::feCancelled: return QStringLiteral("cancelled");
    // feNetwork, feNone and any other value share the generic text below.
    case TFetchError::feNetwork:
    case TFetchError::feNone: break;
    }
    return QStringLiteral("the network failed");
}

// ---- fetcher ------------------------------------------------------------------------------

TWebFetcher::TWebFetcher(QObject* Parent) : QObject(Parent), FManager(new QNetworkAccessManager(this))
{
    // This switches the proxy setting for the whole application, not just for this fetcher's
    // manager.
    QNetworkProxyFactory::setUseSystemConfiguration(true);
}

// Cancelling marks each live reply, so no Done callback runs after the fetcher and its owner are
// gone.
TWebFetcher::~TWebFetcher()
{
    CancelAll();
}

namespace {
constexpr char CancelledProperty[] = "loomstepCancelled";
}

// A rejected address still answers through Done, from the event loop rather than inside this call,
// and the returned reply is then null.
QNetworkReply* TWebFetcher::Get(const QUrl& Url, qint64 Limit, TFetchDone Done)
{
    if (!IsWebAddress(Url.toString())) {
        QTimer::singleShot(0, this, [Done] { Done({TFetchError::feNotWeb, 0, {}}); });
        return nullptr;
    }
    QNetworkRequest Request(Url);
    Request.setHeader(QNetworkRequest::UserAgentHeader, QByteArray(WebSearchUserAgent));
    Request.setTransferTimeout(TimeoutMs);
    // Redirects stay on http(s) and never go from https to http.
    Request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* Reply = FManager->get(Request);
    auto Body = std::make_shared<QByteArray>();
    auto TooLarge = std::make_shared<bool>(false);
    // Each read takes at most one byte beyond Limit. Once Body exceeds Limit, for example 4 MiB
    // plus one byte with AnswerLimit, the transfer is aborted and later chunks are ignored.
    connect(Reply, &QNetworkReply::readyRead, Reply, [Reply, Body, TooLarge, Limit] {
        if (*TooLarge) return;
        *Body += Reply->read(Limit + 1 - Body->size());
        if (Body->size() > Limit) {
            *TooLarge = true;
            Reply->abort();
        }
    });
    // Runs for completed, failed, aborted and timed-out replies alike, and turns each into one
    // TFetchResult.
    connect(Reply, &QNetworkReply::finished, this, [Reply, Body, TooLarge, Limit, Done] {
        // Scheduled before the early return, so a cancelled reply is freed as well.
        Reply->deleteLater();
        if (Reply->property(CancelledProperty).toBool()) return;
        TFetchResult R;
        R.Status = Reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Collects bytes still buffered when finished arrives, under the same limit and one-byte
        // overshoot.
        if (!*TooLarge && Reply->isOpen()) {
            *Body += Reply->read(Limit + 1 - Body->size());
            *TooLarge = Body->size() > Limit;
        }
        // An oversize body is checked first, because the abort it caused also reports
        // OperationCanceledError and would otherwise read as a timeout.
        if (*TooLarge) {
            R.Error = TFetchError::feTooLarge;
        } else if (R.Status >= 300) {
            R.Error = TFetchError::feStatus;
        } else {
            switch (Reply->error()) {
            case QNetworkReply::NoError: R.Error = TFetchError::feNone; break;
            case QNetworkReply::HostNotFoundError:
            case QNetworkReply::ProxyNotFoundError: R.Error = TFetchError::feHostNotFound; break;
            case QNetworkReply::ConnectionRefusedError:
            case QNetworkReply::ProxyConnectionRefusedError: R.Error = TFetchError::feRefused; break;
            case QNetworkReply::SslHandshakeFailedError:
            case QNetworkReply::TooManyRedirectsError:
            case QNetworkReply::InsecureRedirectError: R.Error = TFetchError::feTls; break;
            // A transfer timeout aborts the reply; we mark our own cancels, so this is the timeout.
            case QNetworkReply::OperationCanceledError:
            case QNetworkReply::TimeoutError:
            case QNetworkReply::ProxyTimeoutError: R.Error = TFetchError::feTimeout; break;
            // An unlisted Qt error counts as success when an HTTP status of 200 or above arrived.
            default: R.Error = R.Status >= 200 ? TFetchError::feNone : TFetchError::feNetwork; break;
            }
            // A reply with no error but no HTTP status brought no real answer.
            if (R.Error == TFetchError::feNone && R.Status == 0) R.Error = TFetchError::feNetwork;
        }
        // The body is handed over only on success; every error result has an empty Body.
        if (R.Error == TFetchError::feNone) R.Body = std::move(*Body);
        Done(R);
    });
    return Reply;
}

// A null reply, as Get returns for a rejected address, and a finished reply are both ignored. The
// property tells the finished handler to return without calling Done.
void TWebFetcher::Cancel(QNetworkReply* Reply)
{
    if (!Reply || Reply->isFinished()) return;
    Reply->setProperty(CancelledProperty, true);
    Reply->abort();
}

void TWebFetcher::CancelAll()
{
    // QNetworkAccessManager parents its replies to itself, so its children are all the replies
    // still alive, including finished ones awaiting deletion.
    for (QNetworkReply* Reply : FManager->findChildren<QNetworkReply*>()) Cancel(Reply);
}

int TWebFetcher::Running() const
{
    int N = 0;
    // Finished replies that are still waiting for deleteLater are not counted.
    for (QNetworkReply* Reply : FManager->findChildren<QNetworkReply*>()) N += Reply->isFinished() ? 0 : 1;
    return N;
}

// ---- search session -----------------------------------------------------------------------

TWebSearch::TWebSearch(const QString& Server, const QString& Key, const QString& WorkFolder, QObject* Parent)
    : QObject(Parent), FServer(Server), FKey(Key), FWorkFolder(WorkFolder), FFetcher(new TWebFetcher(this))
{
}

// The keywords are stored encoded, so ShowPage repeats the same search for another page.
bool TWebSearch::Search(const QString& Keywords)
{
    CurrentSearch = EncodeKeywords(Keywords.trimmed());
    return Request(1);
}

bool TWebSearch::ShowPage(int Page)
{
    return Request(Page);
}

bool TWebSearch::Request(int Page)
{
    // A refusal reports through OnResults and leaves any running requests untouched.
    auto Refuse = [this](const char* Message) {
        TResultsPage R;
        R.Message = QString::fromLatin1(Message);
        if (OnResults) OnResults(R);
        return false;
    };
    if (FKey.trimmed().isEmpty()) return Refuse(websearch_msg::NoKey);
    QUrl Base;
    if (!CheckSearchServer(FServer, Base)) return Refuse(websearch_msg::BadServer);
    // A newer request replaces the one still running, and the old page's thumbnails go with it.
    FFetcher->Cancel(FSearchReply);
    // FSearchReply and the thumbnail pointers are QPointers, so replies already deleted are null
    // and Cancel skips them.
    for (auto& Thumb : FThumbReplies) FFetcher->Cancel(Thumb);
    FThumbReplies.clear();
    // Page is captured so that Answered knows which page this answer belongs to.
    FSearchReply = FFetcher->Get(SearchRequestUrl(Base, FKey.trimmed(), CurrentSearch, Page), AnswerLimit,
                                 [this, Page](const TFetchResult& R) { Answered(R, Page); });
    if (OnBusyChanged) OnBusyChanged(true);
    return true;
}

void TWebSearch::Answered(const TFetchResult& Result, int Page)
{
    // Cleared first so that Busy() reflects only a picture download that may still be running.
    FSearchReply = nullptr;
    TResultsPage R;
    if (Result.Error == TFetchError::feStatus) {
        R.Message = QString::fromLatin1(websearch_msg::ErrorStatus).arg(Result.Status);
    } else if (Result.Error != TFetchError::feNone) {
        R.Message = QString::fromLatin1(websearch_msg::Unreachable).arg(FetchFailureReason(Result.Error, AnswerLimit));
    } else {
        TSearchAnswer A = ParseSearchAnswer(Result.Body);
        R.Message = A.Message();
        if (A.Kind == TAnswerKind::akHits) {
            // CurrentPage moves only when hits arrive; after a failure, FPager is reset to the
            // default pager, which turns off both page buttons.
            CurrentPage = Page;
            R.Pager = PagerFor(Page, A.TotalHits);
            R.Hits = std::move(A.Hits);
        }
    }
    FPager = R.Pager;
    if (OnBusyChanged && !Busy()) OnBusyChanged(false);
    if (OnResults) OnResults(R);
}

// Cancelled replies never call back, so the pointers are cleared and idle is reported here
// directly. Thumbnail downloads keep running.
void TWebSearch::Cancel()
{
    FFetcher->Cancel(FSearchReply);
    FFetcher->Cancel(FPictureReply);
    FSearchReply = nullptr;
    FPictureReply = nullptr;
    if (OnBusyChanged) OnBusyChanged(false);
}

void TWebSearch::FetchThumbnail(const QString& Url, std::function<void(const QByteArray&)> Done)
{
    // Any failure or a body with an unknown signature yields an empty array, so the callback
    // always gets exactly one answer.
    QNetworkReply* Reply = FFetcher->Get(QUrl(Url, QUrl::StrictMode), ThumbnailLimit, [Done](const TFetchResult& R) {
        Done(R.Error == TFetchError::feNone && PictureFormatOf(R.Body) != TPictureFormat::pfNone ? R.Body
                                                                                                : QByteArray());
    });
    // Only real replies are kept; the next Request cancels them together with the old search.
    if (Reply) FThumbReplies.emplace_back(Reply);
}

void TWebSearch::DownloadPicture(const QString& Url, std::function<void(const TPictureResult&)> Done)
{
    // Only one picture downloads at a time, and the replaced download's Done never runs.
    FFetcher->Cancel(FPictureReply);
    FPictureReply = FFetcher->Get(QUrl(Url, QUrl::StrictMode), PictureLimit,
                                  [this, Done](const TFetchResult& R) { PictureFetched(R, Done); });
    if (OnBusyChanged) OnBusyChanged(true);
}

void TWebSearch::PictureFetched(const TFetchResult& Result, const std::function<void(const TPictureResult&)>& Done)
{
    FPictureReply = nullptr;
    if (OnBusyChanged && !Busy()) OnBusyChanged(false);
    TPictureResult R;
    // The format comes from the body, which is empty after any error, so it matters only in the
    // success branch.
    const TPictureFormat Format = PictureFormatOf(Result.Body);
    if (Result.Error == TFetchError::feStatus) {
        R.Message = QString::fromLatin1(websearch_msg::PictureErrorStatus).arg(Result.Status);
    } else if (Result.Error == TFetchError::feNotWeb) {
        R.Message = QString::fromLatin1(websearch_msg::PictureUnusable);
    } else if (Result.Error != TFetchError::feNone) {
        R.Message = QString::fromLatin1(websearch_msg::PictureUnreachable).arg(FetchFailureReason(Result.Error, PictureLimit));
    } else if (Format == TPictureFormat::pfNone) {
        R.Message = QString::fromLatin1(websearch_msg::PictureUnusable);
    } else {
        // A fresh file per download: a failed download can never leave an older picture in its place.
        QDir Folder(FWorkFolder);
        // Only the newest picture stays in the folder: every earlier file with the prefix is
        // deleted before the new one is created.
        if (Folder.mkpath(QStringLiteral("."))) {
            for (const QString& Old : Folder.entryList({QString::fromLatin1(PictureFilePrefix) + u'*'}, QDir::Files))
                Folder.remove(Old);
        }
        // QTemporaryFile replaces the XXXXXX with a unique part, and the extension matches the
        // sniffed format.
        QTemporaryFile File(Folder.filePath(QString::fromLatin1(PictureFilePrefix) + QStringLiteral("XXXXXX.") +
                                            PictureExtension(Format)));
        // The file must outlive this object, because its path is returned to the caller.
        File.setAutoRemove(false);
        // A short write or a failed flush counts as failure, and the partial file is removed.
        if (!File.open() || File.write(Result.Body) != Result.Body.size() || !File.flush()) {
            if (!File.fileName().isEmpty()) File.remove();
            R.Message = QString::fromLatin1(websearch_msg::PictureNotWritten).arg(QDir::toNativeSeparators(FWorkFolder));
        } else {
            const QString Path = File.fileName();
            // Closed before the test load so the loader reads the complete file.
            File.close();
            TBitmap32 Test;
            bool Read = false;
            try {
                // An exception or an empty bitmap from the loader means the picture is unusable,
                // and its file is deleted.
                Read = LoadPictureToBitmap32(std::filesystem::path(QFile::encodeName(Path).toStdString()), Test) &&
                       !Test.Empty();
            } catch (const std::exception&) {
                Read = false;
            }
            if (Read) {
                R.Ok = true;
                R.File = Path;
            } else {
                QFile::remove(Path);
                R.Message = QString::fromLatin1(websearch_msg::PictureUnusable);
            }
        }
    }
    if (Result.Error != TFetchError::feCancelled) Done(R);
}

}  // namespace loomstep
