#pragma once
// What a failed HEAD or GET says, on every client: "METHOD URL: what happened".
#include <string>

// "HEAD " or "GET ", the start of every failure's text.
std::string RequestMethod(bool head);

// Stopped by a cancel or a disconnect before any answer to deliver had come.
std::string CancelledText(const std::string& method, const std::string& url);

// Another request of the same client is still under way.
std::string BusyText(const std::string& method, const std::string& url);

// The chain of redirects from `url` went on past `maximum` hops.
std::string TooManyRedirectsText(const std::string& method, const std::string& url, int maximum);

// A hop that `HopRefusal` or the client's reading of the Location refused, with `why`.
std::string RedirectRefusedText(const std::string& method, const std::string& from,
                                const std::string& statusLine, const std::string& location,
                                const std::string& why);

// A final answer that is neither a plain 2xx nor a redirect taken. Only a proxy asks for its
// own credentials (407); a 2xx that points elsewhere is a redirect, and says it was refused.
std::string AnswerRefusedText(const std::string& method, const std::string& url, long status,
                              const std::string& statusLine, bool hasLocation);

// What a proxy's refusal of a tunnel adds before the client's own reason.
std::string ProxyConnectText(long connectCode);

// A failure of the transport itself, with the client's reason.
std::string TransportFailureText(const std::string& method, const std::string& url,
                                 const std::string& reason);
