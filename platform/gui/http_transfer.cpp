/*
 * Runs one HTTP(S) transfer per call on a fresh libcurl easy handle, with libcurl opened at run
 * time and reached only through the function addresses held in one process-wide CurlApi.
 * RunHttpTransfer sets the handle up from the request, points the write and progress callbacks at
 * a TransferState on its stack, performs the transfer, then copies the final and CONNECT statuses
 * into the outcome. OnWrite passes on only the body of a 2xx answer and enforces maxBody;
 * OnProgress aborts the transfer when asked to. A process-wide stop flag, set and cleared by
 * StopHttpTransfers and ResumeHttpTransfers, is shared by every transfer.
 */
#include "platform/gui/http_transfer.h"

#include <curl/curl.h>

#include <type_traits>

#include "platform/shared_library.h"

// The header gives these codes as plain ints so that callers need no libcurl header; these checks
// fail the build if the libcurl header numbers any of them differently.
static_assert(CurlCode::UnsupportedProtocol == CURLE_UNSUPPORTED_PROTOCOL);
static_assert(CurlCode::UrlMalformat == CURLE_URL_MALFORMAT);
static_assert(CurlCode::CouldntResolveProxy == CURLE_COULDNT_RESOLVE_PROXY);
static_assert(CurlCode::CouldntResolveHost == CURLE_COULDNT_RESOLVE_HOST);
static_assert(CurlCode::CouldntConnect == CURLE_COULDNT_CONNECT);
static_assert(CurlCode::WeirdServerReply == CURLE_WEIRD_SERVER_REPLY);
static_assert(CurlCode::PartialFile == CURLE_PARTIAL_FILE);
static_assert(CurlCode::WriteError == CURLE_WRITE_ERROR);
static_assert(CurlCode::OperationTimedOut == CURLE_OPERATION_TIMEDOUT);
static_assert(CurlCode::SslConnectError == CURLE_SSL_CONNECT_ERROR);
static_assert(CurlCode::AbortedByCallback == CURLE_ABORTED_BY_CALLBACK);
static_assert(CurlCode::TooManyRedirects == CURLE_TOO_MANY_REDIRECTS);
static_assert(CurlCode::GotNothing == CURLE_GOT_NOTHING);
static_assert(CurlCode::SendError == CURLE_SEND_ERROR);
static_assert(CurlCode::RecvError == CURLE_RECV_ERROR);
static_assert(CurlCode::SslCertProblem == CURLE_SSL_CERTPROBLEM);
static_assert(CurlCode::SslCipher == CURLE_SSL_CIPHER);
static_assert(CurlCode::PeerFailedVerification == CURLE_PEER_FAILED_VERIFICATION);
static_assert(CurlCode::FileSizeExceeded == CURLE_FILESIZE_EXCEEDED);
static_assert(CurlCode::SslCacertBadfile == CURLE_SSL_CACERT_BADFILE);
static_assert(CurlCode::SslCrlBadfile == CURLE_SSL_CRL_BADFILE);
static_assert(CurlCode::SslIssuerError == CURLE_SSL_ISSUER_ERROR);
static_assert(CurlCode::SslInvalidCertStatus == CURLE_SSL_INVALIDCERTSTATUS);

namespace {

// Read before each transfer starts and in every progress callback, so one store by
// StopHttpTransfers stops all running transfers at their next progress call.
std::atomic<bool> g_stopAll{false};

// libcurl, loaded by the first transfer rather than with the program: most
// runs never transfer anything, and libcurl with the TLS, Kerberos and LDAP
// libraries it needs costs about a third of the program's start.  Its
// functions are called through these addresses only (never by name, which
// would link the library in again).
struct CurlApi {
    decltype(&curl_global_init) globalInit = nullptr;
    decltype(&curl_easy_init) easyInit = nullptr;
    decltype(&curl_easy_setopt) setopt = nullptr;
    decltype(&curl_easy_perform) perform = nullptr;
    decltype(&curl_easy_getinfo) getinfo = nullptr;
    decltype(&curl_easy_cleanup) cleanup = nullptr;
    decltype(&curl_easy_strerror) strerror = nullptr;
    std::string failure; // why libcurl is not there; empty when it is
};

// F is a function pointer type; a missing symbol leaves the slot null and fills `failure`, which
// ends the chain of calls in LoadCurl.
template <typename F>
bool Resolve(void* library, const char* name, F& slot, std::string& failure)
{
    slot = reinterpret_cast<F>(SharedLibrarySymbol(library, name, failure));
    return slot != nullptr;
}

// On any failure the result has every function pointer null and only `failure` set; callers test a
// pointer (easyInit, strerror) for null rather than testing `failure`.
CurlApi LoadCurl()
{
    CurlApi a;
    void* library = OpenSharedLibrary(QEVW_CURL_LIBRARY, a.failure);
    if (library == nullptr)
        return a;
    if (!Resolve(library, "curl_global_init", a.globalInit, a.failure) ||
        !Resolve(library, "curl_easy_init", a.easyInit, a.failure) ||
        !Resolve(library, "curl_easy_setopt", a.setopt, a.failure) ||
        !Resolve(library, "curl_easy_perform", a.perform, a.failure) ||
        !Resolve(library, "curl_easy_getinfo", a.getinfo, a.failure) ||
        !Resolve(library, "curl_easy_cleanup", a.cleanup, a.failure) ||
        !Resolve(library, "curl_easy_strerror", a.strerror, a.failure))
        return CurlApi{.failure = a.failure};
    // Once per process, before any transfer: the first caller of Curl() runs
    // this while every other waits (libcurl's global set-up is itself
    // thread-safe since 7.84).
    a.globalInit(CURL_GLOBAL_DEFAULT);
    return a;
}

const CurlApi& Curl()
{
    // A function-local static is initialised once and thread-safely by the language, so the first
    // caller on any thread loads libcurl while concurrent callers wait; a failed load is kept and
    // never retried.
    static const CurlApi api = LoadCurl();
    return api;
}

// Lives for one perform and is handed to both callbacks as their user pointer.
struct TransferState {
    const HttpTransferRequest* request = nullptr;
    CURL* handle = nullptr;
    HttpTransferOutcome outcome;
    bool statusKnown = false;
    bool bodyWanted = false;
    bool tooLarge = false;
};

// Returning anything but n makes libcurl end the transfer with CURLE_WRITE_ERROR; RunHttpTransfer
// turns the tooLarge case into CURLE_FILESIZE_EXCEEDED afterwards.
size_t OnWrite(char* data, size_t size, size_t count, void* user)
{
    auto* st = static_cast<TransferState*>(user);
    const size_t n = size * count;
    if (!st->statusKnown) {
        // Only the final answer reaches this callback (redirects and the
        // proxy's CONNECT answer do not), so its status decides for the body.
        long status = 0;
        Curl().getinfo(st->handle, CURLINFO_RESPONSE_CODE, &status);
        st->statusKnown = true;
        st->bodyWanted = status >= 200 && status <= 299;
    }
    if (!st->bodyWanted)
        return n;
    // Checked before onBody, so a piece that would cross the limit is never delivered: with
    // maxBody 100 and 90 bytes taken, a 20-byte piece sets tooLarge and none of it reaches onBody.
    if (st->outcome.bodyBytes + static_cast<int64_t>(n) > st->request->maxBody) {
        st->tooLarge = true;
        return 0;
    }
    if (st->request->onBody && !st->request->onBody(data, n)) {
        st->outcome.bodyRefused = true;
        return 0;
    }
    st->outcome.bodyBytes += static_cast<int64_t>(n);
    return n;
}

// A nonzero return aborts the transfer with CURLE_ABORTED_BY_CALLBACK; the four byte counts are
// not used.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto* st = static_cast<TransferState*>(user);
    if (g_stopAll.load(std::memory_order_relaxed))
        return 1;
    if (st->request->shouldStop && st->request->shouldStop())
        return 1;
    return 0;
}

} // namespace

void HttpGlobalInit()
{
    Curl();
}

HttpTransferOutcome RunHttpTransfer(const HttpTransferRequest& request)
{
    const CurlApi& curl = Curl();
    TransferState st;
    st.request = &request;
    // Checked before a handle exists, so a stop already requested costs no connection, yet reports
    // the same code as an abort from the callback.
    if (g_stopAll.load() || (request.shouldStop && request.shouldStop())) {
        st.outcome.curlCode = CURLE_ABORTED_BY_CALLBACK;
        return st.outcome;
    }
    // easyInit is null when libcurl could not be loaded; the transfer then reports
    // CURLE_FAILED_INIT and CurlCodeText gives the load failure.
    CURL* h = curl.easyInit ? curl.easyInit() : nullptr;
    if (!h) {
        st.outcome.curlCode = CURLE_FAILED_INIT;
        return st.outcome;
    }
    st.handle = h;
    curl.setopt(h, CURLOPT_URL, request.url.c_str());
    // libcurl uses no signals then, which it needs when transfers run on several threads.
    curl.setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl.setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl.setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl.setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl.setopt(h, CURLOPT_MAXREDIRS, static_cast<long>(request.maxRedirects));
    curl.setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl.setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl.setopt(h, CURLOPT_USERAGENT, request.agent.c_str());
    curl.setopt(h, CURLOPT_CONNECTTIMEOUT_MS, request.timeouts.connectMs);
    curl.setopt(h, CURLOPT_LOW_SPEED_LIMIT, request.timeouts.lowSpeedBytes);
    curl.setopt(h, CURLOPT_LOW_SPEED_TIME, request.timeouts.lowSpeedSeconds);
    curl.setopt(h, CURLOPT_FORBID_REUSE, 1L);
    curl.setopt(h, CURLOPT_WRITEFUNCTION, &OnWrite);
    curl.setopt(h, CURLOPT_WRITEDATA, &st);
    curl.setopt(h, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    curl.setopt(h, CURLOPT_XFERINFODATA, &st);
    // libcurl calls the progress callback only while NOPROGRESS is 0, so without this neither stop
    // request is seen during a transfer.
    curl.setopt(h, CURLOPT_NOPROGRESS, 0L);
    if (request.explicitProxy) {
        curl.setopt(h, CURLOPT_PROXY, request.proxy.c_str());
        // No exceptions, whatever no_proxy says.
        curl.setopt(h, CURLOPT_NOPROXY, "");
        if (request.proxyCredentials) {
            curl.setopt(h, CURLOPT_PROXYUSERNAME, request.proxyUser.c_str());
            curl.setopt(h, CURLOPT_PROXYPASSWORD, request.proxyPassword.c_str());
            curl.setopt(h, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_ANY));
        }
    }
    // Without an explicit proxy libcurl reads the proxy variables itself.

    const CURLcode rc = curl.perform(h);
    st.outcome.curlCode = rc;
    // Only a refusal caused by the size limit is renamed; a refusal by onBody stays
    // CURLE_WRITE_ERROR with bodyRefused set.
    if (st.tooLarge)
        st.outcome.curlCode = CURLE_FILESIZE_EXCEEDED;
    // Read after failures too; the status stays 0 when no answer arrived.
    curl.getinfo(h, CURLINFO_RESPONSE_CODE, &st.outcome.status);
    curl.getinfo(h, CURLINFO_HTTP_CONNECTCODE, &st.outcome.connectStatus);
    curl.cleanup(h);
    return st.outcome;
}

std::string CurlCodeText(int curlCode)
{
    const CurlApi& curl = Curl();
    // strerror is null only when loading failed, so the text then gives the loader's reason
    // instead of the code's meaning.
    if (curl.strerror == nullptr)
        return "libcurl could not be loaded: " + curl.failure;
    return curl.strerror(static_cast<CURLcode>(curlCode));
}

void StopHttpTransfers()
{
    g_stopAll = true;
}
void ResumeHttpTransfers()
{
    g_stopAll = false;
}
bool HttpTransfersStopped()
{
    return g_stopAll.load();
}
