/*
 * HTTP plumbing for updates, built on a transfer runner. Each request opens a session from the
 * current configuration (proxy flags, address, credentials, update fragment) and builds a transfer
 * request carrying the agent text and the process-wide timeouts. It then runs the request and maps
 * the libcurl outcome to one int: 0 for success, a non-2xx HTTP status as itself, or an HttpCode
 * or IoResult constant. HttpSystemText and HttpErrorText turn these codes into display text. The
 * module also judges whether the network looks online and installs the online and picture hooks.
 */
#include "maintenance/http_client.h"

#include <mutex>

#include "datastore/kamenici.h"
#include "datastore/service_hooks.h"
#include "datastore/system_reasons.h"
#include "datastore/text_table.h"
#include "frame/config/config_file.h"
#include "maintenance/endpoints.h"
#include "platform/ascii.h"
#include "platform/file_saver.h"
#include "platform/fs.h"
#include "platform/guarded_value.h"
#include "platform/net_interfaces.h"
#include "platform/temporaries.h"

namespace {

// Suffix appended to AgentName in the user agent; it stays empty until SetAgentSuffix is called.
GuardedValue<std::string>& Suffix()
{
    static GuardedValue<std::string> s;
    return s;
}

// Timeouts that BaseRequest copies into every request; SetHttpTimeouts swaps them.
GuardedValue<HttpTimeouts>& Timeouts()
{
    static GuardedValue<HttpTimeouts> t;
    return t;
}

// The URL with everything up to "://" removed and cut before its first "/".
std::string ProbeHost(const std::string& url)
{
    const size_t scheme = url.find("://");
    std::string host = scheme == std::string::npos ? url : url.substr(scheme + 3);
    return host.substr(0, host.find('/'));
}

// Proxy credentials go into the request only when both the explicit-proxy flag and the credentials
// flag are set; otherwise the user and password stay empty.
HttpTransferRequest BaseRequest(const HttpSession& session, std::string url)
{
    HttpTransferRequest r;
    r.url = std::move(url);
    r.agent = session.agent;
    const uint16_t flags = session.settings.connectionFlags;
    r.explicitProxy = (flags & ConnectionFlag::UseProxy) != 0;
    r.proxy = session.settings.proxyAddress;
    r.proxyCredentials = r.explicitProxy && (flags & ConnectionFlag::ProxyCredentials) != 0;
    if (r.proxyCredentials) {
        r.proxyUser = session.settings.proxyUser;
        r.proxyPassword = session.settings.proxyPassword;
    }
    r.timeouts = Timeouts().Get();
    return r;
}

// Standard reason phrases for the 3xx to 5xx statuses; any other status gives nullptr, and
// HttpSystemText then falls back to a generic English text.
const char* ReasonPhrase(int status)
{
    switch (status) {
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Content Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Content";
    case 425: return "Too Early";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 511: return "Network Authentication Required";
    default: return nullptr;
    }
}

} // namespace

// Copies the proxy and scheme settings inside Config().Read, then adds the update fragment from
// the current endpoints.
HttpSettings CurrentHttpSettings()
{
    HttpSettings s = Config().Read([](const ConfigValues& v) {
        HttpSettings out;
        out.connectionFlags = v.ConnectionFlags;
        out.urlScheme = v.UrlScheme();
        out.proxyAddress = v.ProxyAddress;
        out.proxyUser = v.ProxyUser;
        out.proxyPassword = v.ProxyPassword;
        return out;
    });
    s.updateFragment = CurrentEndpoints().updateFragment;
    return s;
}

std::string AgentName()
{
    return "qevw.exe";
}

void SetAgentSuffix(std::string suffix)
{
    Suffix().Exchange(std::move(suffix));
}

// Only customer numbers 1 to 99999998 give a suffix: 42 with variant "b" gives "-00000042b", while
// 0 or a larger number gives an empty string.
std::string AgentSuffixFor(uint32_t customer, const std::string& variant)
{
    if (customer < 1 || customer > 99999998)
        return {};
    char digits[16];
    std::snprintf(digits, sizeof digits, "%08u", customer);
    return "-" + std::string(digits) + variant;
}

// Control characters below 32 and DEL are dropped from the name plus the suffix, and the result is
// cut to 254 bytes, so the header value stays one printable line.
std::string AgentText()
{
    std::string out;
    for (char c : AgentName() + Suffix().Get()) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 32 && b != 127)
            out.push_back(c);
    }
    if (out.size() > 254)
        out.resize(254);
    return out;
}

// Returns the previous timeouts, which a caller can pass back to restore them.
HttpTimeouts SetHttpTimeouts(HttpTimeouts timeouts)
{
    return Timeouts().Exchange(timeouts);
}

// A libcurl success with a 2xx status gives Ok, any other status is returned as itself, and a
// success with no status counts as a bad reply; for example 404 gives 404.
int HttpResultOfOutcome(const HttpTransferOutcome& o, std::string_view url)
{
    if (o.curlCode == CurlCode::Ok) {
        if (o.status >= 200 && o.status <= 299)
            return HttpCode::Ok;
        return o.status > 0 ? static_cast<int>(o.status) : HttpCode::BadReply;
    }
    // A proxy that refused the tunnel: its answer is the result.
    if (o.connectStatus >= 300)
        return static_cast<int>(o.connectStatus);
    // A libcurl code with no case here comes back as CurlBase plus that code, which HttpSystemText
    // recognises in the range below CurlBase+1000.
    switch (o.curlCode) {
    case CurlCode::AbortedByCallback: return HttpCode::Stopped;
    case CurlCode::CouldntConnect: return HttpCode::Refused;
    case CurlCode::CouldntResolveHost:
    case CurlCode::CouldntResolveProxy: return HttpCode::NameNotFound;
    case CurlCode::OperationTimedOut: return HttpCode::Timeout;
    case CurlCode::PartialFile:
    case CurlCode::GotNothing:
    case CurlCode::SendError:
    case CurlCode::RecvError: return HttpCode::ConnectionCut;
    case CurlCode::UrlMalformat: return HttpCode::BadUrl;
    case CurlCode::UnsupportedProtocol:
        // libcurl says the same of a reply that is no HTTP at all.
        return AsciiStartsWithIgnoreCase(url, "http://") || AsciiStartsWithIgnoreCase(url, "https://")
                   ? HttpCode::BadReply
                   : HttpCode::OtherScheme;
    case CurlCode::WeirdServerReply: return HttpCode::BadReply;
    case CurlCode::TooManyRedirects: return HttpCode::RedirectLoop;
    case CurlCode::SslConnectError:
    case CurlCode::SslCertProblem:
    case CurlCode::SslCipher:
    case CurlCode::PeerFailedVerification:
    case CurlCode::SslCacertBadfile:
    case CurlCode::SslCrlBadfile:
    case CurlCode::SslIssuerError:
    case CurlCode::SslInvalidCertStatus: return HttpCode::SecureChannel;
    default: return HttpCode::CurlBase + o.curlCode;
    }
}

// Fills the session from the configuration without any network traffic, except that with the proxy
// flag and the credentials flag both set the proxy is probed first. An empty proxy address, or one
// starting with ':', fails with ProxyFailure at once.
int HttpOpenConnection(const std::string& agent, const std::string& url, HttpSession& session)
{
    session.settings = CurrentHttpSettings();
    session.agent = agent;
    const uint16_t flags = session.settings.connectionFlags;
    if ((flags & ConnectionFlag::UseProxy) != 0) {
        // A proxy address without a host would send every request nowhere.
        const std::string& p = session.settings.proxyAddress;
        if (p.empty() || p.front() == ':')
            return HttpCode::ProxyFailure;
        if ((flags & ConnectionFlag::ProxyCredentials) != 0)
            return HttpProbeProxyAuth(session, url);
    }
    return HttpCode::Ok;
}

int HttpProbeProxyAuth(const HttpSession& session, const std::string& url)
{
    const bool update = IsUpdateServerUrl(url, session.settings.updateFragment);
    const std::string opened = ApplyUpdateServerRule(url, session.settings.updateFragment);
    std::string host = ProbeHost(url);
    // The URL's own port, else the one of the scheme it is opened with.
    if (UrlHost(url).size() == host.size() || host.back() == ']')
        host += AsciiStartsWithIgnoreCase(opened, "https://") ? ":443" : ":80";
    const std::string prefix = update ? "http://" : session.settings.urlScheme;
    const bool tunnel = AsciiStartsWithIgnoreCase(prefix, "https://");

    // Only the credentials flag is cleared, so the probe still goes through the explicit proxy.
    HttpSession bare = session;
    bare.settings.connectionFlags &= static_cast<uint16_t>(~ConnectionFlag::ProxyCredentials);
    const HttpTransferRequest probe = BaseRequest(bare, prefix + host + "/files/list.txt");
    const HttpTransferOutcome o = RunHttpTransfer(probe);
    const long status = tunnel ? o.connectStatus : o.status;
    // With no status, a libcurl success is a bad reply; otherwise the libcurl failure is mapped.
    if (status == 0)
        return o.curlCode == CurlCode::Ok ? HttpCode::BadReply : HttpResultOfOutcome(o, probe.url);
    if (status == 407 || status == 500) {
        // The proxy asks who we are: say it once; the answer is not examined.
        RunHttpTransfer(BaseRequest(session, probe.url));
        return HttpCode::Ok;
    }
    // 200 and 404 count as a working proxy; any other status is returned, for example 502 gives
    // 502.
    if (status == 200 || status == 404)
        return HttpCode::Ok;
    return static_cast<int>(status);
}

// Opens the session, clears temporaries that a killed download of the same target left, then
// streams the body into a FileSaver that commits only after a clean transfer. progress receives
// the running byte count after each chunk and once more at the end.
int HttpDownloadToFile(const std::string& url, const std::string& target,
                       const std::function<void(int64_t total)>& progress)
{
    HttpSession session;
    if (const int rc = HttpOpenConnection(AgentText(), url, session))
        return rc;
    // A download of the same file that was killed left its temporary, as
    // big as it got; a new one would only add another.
    const size_t slash = target.rfind('/');
    // A target without '/' is swept in "./".
    RemoveAbandonedTemporaries(
        slash == std::string::npos ? std::string("./") : target.substr(0, slash + 1),
        [name = target.substr(slash + 1)](std::string_view entry) { return IsTemporaryOf(entry, name); });
    FileSaver saver(target);
    if (saver.HasError())
        return saver.IoError();
    int64_t total = 0;
    HttpTransferRequest r = BaseRequest(session, ApplyUpdateServerRule(url, session.settings.updateFragment));
    r.onBody = [&](const char* data, size_t size) {
        if (!saver.Write(std::string_view(data, size)))
            return false;
        total += static_cast<int64_t>(size);
        if (progress)
            progress(total);
        return true;
    };
    const HttpTransferOutcome o = RunHttpTransfer(r);
    // A body the saver refused is reported with the saver's I/O error rather than with a transfer
    // code.
    if (o.bodyRefused)
        return saver.IoError();
    if (const int rc = HttpResultOfOutcome(o, r.url))
        return rc; // the saver's temporary goes with it
    if (progress)
        progress(total);
    if (!saver.Commit())
        return saver.IoError();
    return HttpCode::Ok;
}

// The body is capped at kMaxHttpTextBytes, and any nonzero code empties the text, so callers get
// either the whole body or nothing.
void HttpGetText(const std::string& url, int& code, std::string& text)
{
    text.clear();
    HttpSession session;
    code = HttpOpenConnection(AgentText(), url, session);
    if (code != 0)
        return;
    HttpTransferRequest r = BaseRequest(session, ApplyUpdateServerRule(url, session.settings.updateFragment));
    r.maxBody = kMaxHttpTextBytes;
    r.onBody = [&text](const char* data, size_t size) {
        text.append(data, size);
        return true;
    };
    code = HttpResultOfOutcome(RunHttpTransfer(r), r.url);
    if (code != 0)
        text.clear();
}

// A code-0 reply with an empty body also fails, and then errorText is built from code 0; stream is
// changed only on success.
bool HttpGetStream(const std::string& url, std::string& stream, std::string& errorText)
{
    int code = 0;
    std::string text;
    HttpGetText(url, code, text);
    if (code == 0 && !text.empty()) {
        stream = std::move(text);
        errorText.clear();
        return true;
    }
    errorText = HttpErrorText(code);
    return false;
}

namespace {

// The program's words for a code (section "Duvod", display code page), or
// `english` where no table of the program is loaded (batch runs, tools).
std::string ReasonOr(std::string_view key, const char* english)
{
    std::string text;
    // A zero result from GetTextEntry falls back to the English text; a found entry is converted
    // with KamToWin.
    if (GetTextEntry(UiTexts, "Duvod", key, text) == 0)
        return english;
    return KamToWin(text);
}

} // namespace

// Statuses 300 to 599 use one of four table keys with the standard phrase as fallback, so 503 uses
// Http5xx with "Service Unavailable". Known HttpCode values have their own keys. I/O codes, errno
// codes and libcurl codes are handled below.
std::string HttpSystemText(int code)
{
    if (code >= 300 && code <= 599) {
        const char* phrase = ReasonPhrase(code);
        const char* english = phrase ? phrase : "HTTP error status";
        return ReasonOr(code == 404   ? "Http404"
                        : code == 407 ? "Http407"
                        : code >= 500 ? "Http5xx"
                                      : "HttpStav",
                        english);
    }
    switch (code) {
    case 0: return ReasonOr("BezChyby", "The operation completed successfully.");
    case HttpCode::Timeout: return ReasonOr("Cas", "The operation timed out.");
    case HttpCode::BadUrl: return ReasonOr("Adresa", "The URL is invalid.");
    case HttpCode::OtherScheme: return ReasonOr("Protokol", "The URL does not use a recognized protocol.");
    case HttpCode::NameNotFound:
        return ReasonOr("Server", "The server name or address could not be resolved.");
    case HttpCode::Stopped: return ReasonOr("Zastaveno", "The operation was canceled.");
    case HttpCode::Refused:
        return ReasonOr("Spojeni", "A connection with the server could not be established.");
    case HttpCode::ConnectionCut:
        return ReasonOr("Preruseno", "The connection with the server was terminated abnormally.");
    case HttpCode::BadReply: return ReasonOr("Odpoved", "The server response could not be parsed.");
    case HttpCode::RedirectLoop: return ReasonOr("Presmerovani", "The redirection failed.");
    case HttpCode::SecureChannel: return ReasonOr("Sifrovani", "A security channel error occurred.");
    default: break;
    }
    std::string any;
    // Whether the table holds Duvod/Jina decides between the program's words and English for I/O
    // and libcurl codes.
    const bool ownWords = GetTextEntry(UiTexts, "Duvod", "Jina", any) != 0;
    const bool io =
        code == IoResult::NotFound || code == IoResult::PathNotFound || code == IoResult::TooManyOpen ||
        code == IoResult::AccessDenied || code == IoResult::SharingViolation || code == IoResult::ShortRead ||
        code == IoResult::ShortWrite || (code > IoResult::ErrnoBase && code < IoResult::ErrnoBase + 1000);
    if (io && ownWords)
        return KamToWin(IoReasonText(code));
    switch (code) {
    case IoResult::NotFound: return "The system cannot find the file specified.";
    case IoResult::PathNotFound: return "The system cannot find the path specified.";
    case IoResult::TooManyOpen: return "The system cannot open the file.";
    case IoResult::AccessDenied: return "Access is denied.";
    case IoResult::SharingViolation: return "The file is being used by another process.";
    case IoResult::ShortRead: return "Reached the end of the file.";
    case IoResult::ShortWrite: return "There is not enough space on the disk.";
    default: break;
    }
    if (code > IoResult::ErrnoBase && code < IoResult::ErrnoBase + 1000)
        return SystemErrorText(code - IoResult::ErrnoBase);
    // libcurl's own texts are English: the program names the failure and
    // the code stands before it.
    if (code > HttpCode::CurlBase && code < HttpCode::CurlBase + 1000)
        return ownWords ? ReasonOr("Prenos", "") : CurlCodeText(code - HttpCode::CurlBase);
    return ReasonOr("Neznama", "Unknown error.");
}

// Four codes get fixed texts; any other gives "chyba internetu", the number and its system text,
// cut to 255 bytes.
std::string HttpErrorText(int code)
{
    switch (code) {
    case HttpCode::ProxyFailure: return "chyba internetu / proxy";
    case HttpCode::NoSession: return "chyba internetu";
    case HttpCode::NoUrl: return "chyba serveru KALVO";
    case HttpCode::Refused: return "chyba pokusu o pripojeni k serveru KALVO (12029)";
    default: break;
    }
    std::string text = "chyba internetu " + std::to_string(code) + " " + HttpSystemText(code);
    if (text.size() > 255)
        text.resize(255);
    return text;
}

bool IsLoopbackHost(const std::string& hostIn)
{
    std::string host = AsciiLower(hostIn);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    if (host == "localhost" || host == "::1")
        return true;
    return host.rfind("127.", 0) == 0 && host.find_first_not_of("0123456789.") == std::string::npos;
}

namespace {

// Loopback, the unspecified address and the listed prefixes are not global; any other text counts
// as global.
bool IsGlobalIpv6(const std::string& address)
{
    const std::string a = AsciiLower(address);
    if (a == "::1" || a == "::")
        return false;
    auto starts = [&a](const char* p) { return a.rfind(p, 0) == 0; };
    // Link-local (fe80::/10), unique-local (fc00::/7) and multicast (ff00::/8).
    if (starts("fe8") || starts("fe9") || starts("fea") || starts("feb") || starts("fc") || starts("fd") ||
        starts("ff"))
        return false;
    return true;
}

} // namespace

// Online when any interface that is up, running and not loopback has an IPv4 address or a global
// IPv6 one. Failing that, a server host on loopback also counts as online.
bool NetworkLooksOnline(const std::vector<NetInterface>& interfaces,
                        const std::vector<std::string>& serverHosts)
{
    for (const NetInterface& n : interfaces) {
        if (!n.up || !n.running || n.loopback)
            continue;
        if (n.family == 4 || (n.family == 6 && IsGlobalIpv6(n.address)))
            return true;
    }
    for (const std::string& host : serverHosts) {
        if (IsLoopbackHost(host))
            return true;
    }
    return false;
}

// 2 when online, else 0, judged against the update, update-test and web hosts of the current
// endpoints.
int32_t HttpIsOnline()
{
    const Endpoints e = CurrentEndpoints();
    return NetworkLooksOnline(ListNetInterfaces(), {e.updateHost, e.updateTestHost, e.webHost}) ? 2 : 0;
}

// Picture bytes are fetched as a text body, so the same size cap and clearing on error apply.
int HttpFetchPicture(const std::string& url, std::string& bytes)
{
    int code = 0;
    HttpGetText(url, code, bytes);
    return code;
}

// The agent suffix is set only when AgentSuffixFor gives one. The function then changes only
// isOnline and fetchPicture in a copy of the current services and installs that copy.
void InstallHttpServices()
{
    const UpdateSharedValues& shared = UpdateShared();
    if (std::string suffix = AgentSuffixFor(shared.CustomerNumber(), shared.ServerVariant()); !suffix.empty())
        SetAgentSuffix(std::move(suffix));
    UpdateServices services = CurrentUpdateServices();
    services.isOnline = [] { return HttpIsOnline(); };
    services.fetchPicture = [](const std::string& url, std::string& bytes) {
        return HttpFetchPicture(url, bytes);
    };
    SetUpdateServices(std::move(services));
}

// Both calls hand on to the transfer runner's global stop and resume.
void StopNetwork()
{
    StopHttpTransfers();
}
void ResumeNetwork()
{
    ResumeHttpTransfers();
}
