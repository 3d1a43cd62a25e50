#pragma once
// HTTP clients that answer from a table, by URL, and write down every request in order. For rule
// tests that need no socket: no server, no timing, the same answer every time.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/HttpClient.h"

namespace test_support {

struct TTableAnswer {
  long status = 200;
  std::string body;
  bool announcesLength = true;  // Content-Length: the body's size; else none (-1)
};

class TTableHttp final : public THttpClients {
 public:
  std::map<std::string, TTableAnswer> answers;  // by URL; any other URL is 404
  std::vector<std::string> requests;            // "HEAD URL", "GET URL", in the order made

  std::unique_ptr<THttpClient> NewClient() override { return std::make_unique<TClient>(*this); }
  std::function<std::unique_ptr<THttpClient>()> NewCookieGroup() override {
    return [this] { return NewClient(); };
  }

 private:
  class TClient final : public THttpClient {
   public:
    explicit TClient(TTableHttp& table) : table_(table) {}
    void Head(const std::string& url) override { Answer("HEAD", url); }
    void Get(const std::string& url, TStream& stream) override {
      const TTableAnswer& answer = Answer("GET", url);
      if (OnWorkBegin)
        OnWorkBegin(TWorkMode::Read, Response.ContentLength > 0 ? Response.ContentLength : 0);
      stream.Write(answer.body.data(), answer.body.size());
      if (OnWork) OnWork(TWorkMode::Read, static_cast<int64_t>(answer.body.size()));
    }
    void Disconnect() override {}
    void Interrupt() override {}

   private:
    // Sets the response's headers; throws as a client does for anything but a 2xx.
    const TTableAnswer& Answer(const std::string& method, const std::string& url) {
      // As a real client, which sends nothing for an empty address.
      if (url.empty()) throw EHttpError(method + ": no URL");
      table_.requests.push_back(method + " " + url);
      static const TTableAnswer kNotFound{404, "", false};
      const auto found = table_.answers.find(url);
      const TTableAnswer& answer = found == table_.answers.end() ? kNotFound : found->second;
      Response = {};
      Response.ResponseCode = answer.status;
      Response.ResponseText = "HTTP/1.1 " + std::to_string(answer.status);
      Response.ContentLength =
          answer.announcesLength ? static_cast<int64_t>(answer.body.size()) : -1;
      if (answer.status < 200 || answer.status > 299)
        throw EHttpError(method + " " + url + ": " + Response.ResponseText);
      return answer;
    }

    TTableHttp& table_;
  };
};

}  // namespace test_support
