// The pages the pane shows when a load fails, in Chinese, as the browser
// control the program was designed around shows them on a Chinese system:
// the engine's own are English, and its page for an untrusted certificate
// offers no way on, where a router's or a NAS's own certificate needs one.
#include <string>

#include <libsoup/soup.h>

#include "app/web_engine_webkit.h"

namespace quill {

namespace {

std::string Escaped(const char* text) {
  gchar* escaped = g_markup_escape_text(text != nullptr ? text : "", -1);
  std::string result = escaped;
  g_free(escaped);
  return result;
}

std::string Page(const std::string& title, const std::string& body) {
  return "<!DOCTYPE html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>" + title +
         "</title><style>body{font-family:sans-serif;margin:2em;color:#333}"
         "h1{font-size:1.4em}a{font-size:1.1em}</style></head><body><h1>" +
         title + "</h1>" + body + "</body></html>";
}

// What went wrong, said as a user understands it.
std::string Reason(const GError* error, const std::string& host) {
  if (error->domain == SOUP_HTTP_ERROR) {
    switch (error->code) {
      case SOUP_STATUS_CANT_RESOLVE:
      case SOUP_STATUS_CANT_RESOLVE_PROXY:
        return "找不到服务器 " + host + "。请检查地址是否拼写正确，以及网络是否已连接。";
      case SOUP_STATUS_CANT_CONNECT:
      case SOUP_STATUS_CANT_CONNECT_PROXY:
        return host + " 拒绝了连接，或无法连接到它。请检查地址和端口，以及服务器是否在运行。";
      case SOUP_STATUS_IO_ERROR:
        return "与 " + host + " 的连接中断了。";
      default:
        break;
    }
  }
  if (error->domain == G_IO_ERROR && error->code == G_IO_ERROR_TIMED_OUT) {
    return "连接 " + host + " 超时。服务器可能太忙，或网络不通。";
  }
  if (error->domain == G_IO_ERROR && error->code == G_IO_ERROR_CONNECTION_REFUSED) {
    return host + " 拒绝了连接。请检查地址和端口，以及服务器是否在运行。";
  }
  if (error->domain == G_RESOLVER_ERROR) {
    return "找不到服务器 " + host + "。请检查地址是否拼写正确，以及网络是否已连接。";
  }
  return "载入网页时出错：" + Escaped(error->message);
}

std::string CertificateFaults(GTlsCertificateFlags errors) {
  static const struct {
    GTlsCertificateFlags flag;
    const char* says;
  } kFaults[] = {
      {G_TLS_CERTIFICATE_UNKNOWN_CA, "颁发者不受信任（例如设备自己签发的证书）"},
      {G_TLS_CERTIFICATE_BAD_IDENTITY, "证书上的名称与此网站不符"},
      {G_TLS_CERTIFICATE_NOT_ACTIVATED, "证书尚未生效"},
      {G_TLS_CERTIFICATE_EXPIRED, "证书已过期"},
      {G_TLS_CERTIFICATE_REVOKED, "证书已被吊销"},
      {G_TLS_CERTIFICATE_INSECURE, "证书使用的算法不安全"},
  };
  std::string list;
  for (const auto& fault : kFaults) {
    if ((errors & fault.flag) != 0) list += std::string("<li>") + fault.says + "</li>";
  }
  if (list.empty()) list = "<li>证书无效</li>";
  return "<ul>" + list + "</ul>";
}

}  // namespace

std::string HostOf(const char* uri) {
  std::string host;
  if (GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr)) {
    if (g_uri_get_host(parsed) != nullptr) host = g_uri_get_host(parsed);
    g_uri_unref(parsed);
  }
  return host;
}

std::string LoadFailedPage(const char* failing_uri, const GError* error) {
  const std::string named = HostOf(failing_uri);
  const std::string host = Escaped(named.empty() ? failing_uri : named.c_str());
  return Page("无法访问此网页", "<p>" + Reason(error, host) + "</p><p>地址：" +
                                    Escaped(failing_uri) + "</p><p>程序会在下次刷新时再试。</p>");
}

std::string UntrustedCertificatePage(const char* host, GTlsCertificateFlags errors) {
  const std::string name = Escaped(host);
  return Page("此网站的证书不受信任",
              "<p>" + name + " 出示的安全证书有以下问题：</p>" + CertificateFaults(errors) +
                  "<p>这可能意味着有人在冒充此网站。如果这是您自己的设备（例如路由器或 "
                  "NAS），并且您信任它，可以继续访问；本次运行期间的每次刷新都会接受此证书。</p>"
                  "<p><a href=\"" +
                  std::string(kGoOnScheme) + ":\">继续前往 " + name + "（不安全）</a></p>");
}

}  // namespace quill
