#include "core/HttpFailureText.h"

std::string RequestMethod(bool head) {
  return head ? "HEAD " : "GET ";
}

std::string CancelledText(const std::string& method, const std::string& url) {
  return method + url + ": cancelled before the server answered";
}

std::string BusyText(const std::string& method, const std::string& url) {
  return method + url + ": the client is busy with another request";
}

std::string TooManyRedirectsText(const std::string& method, const std::string& url, int maximum) {
  return method + url + ": more than " + std::to_string(maximum) + " redirects in a row";
}

std::string RedirectRefusedText(const std::string& method, const std::string& from,
                                const std::string& statusLine, const std::string& location,
                                const std::string& why) {
  return method + from + ": " + statusLine + " to " + location + ": " + why;
}

std::string AnswerRefusedText(const std::string& method, const std::string& url, long status,
                              const std::string& statusLine, bool hasLocation) {
  const std::string who = status == 407 ? "proxy answered " : "";
  const std::string why = hasLocation && status < 300 ? " (redirect refused)" : "";
  return method + url + ": " + who + statusLine + why;
}

std::string ProxyConnectText(long connectCode) {
  return connectCode >= 300 ? "proxy answered " + std::to_string(connectCode) + " to CONNECT: "
                            : "";
}

std::string TransportFailureText(const std::string& method, const std::string& url,
                                 const std::string& reason) {
  return method + url + ": " + reason;
}
