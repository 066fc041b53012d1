// An in-process transport for tests: records every request text and answers from a script.
#ifndef DVKELVANESVCINT_TESTS_SCRIPTED_TRANSPORT_H
#define DVKELVANESVCINT_TESTS_SCRIPTED_TRANSPORT_H

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "link/transport.h"

namespace dvk_test {

class ScriptedTransport : public DRVL_SDS::link::Transport {
 public:
  // Installs itself as the transport of every exchange for its lifetime.
  ScriptedTransport() : previous_(DRVL_SDS::link::SetTransportForTesting(this)) {}
  ~ScriptedTransport() override { DRVL_SDS::link::SetTransportForTesting(previous_); }

  // The next exchange is answered with reply.
  void Reply(std::string reply) {
    std::lock_guard<std::mutex> lock(mutex_);
    script_.push_back(Step{true, std::move(reply)});
  }
  // The next exchange fails as if the service could not be reached.
  void Fail() {
    std::lock_guard<std::mutex> lock(mutex_);
    script_.push_back(Step{false, std::string()});
  }
  // When the script is used up: answer every exchange with reply.
  void ReplyAlways(std::string reply) {
    std::lock_guard<std::mutex> lock(mutex_);
    fallback_ = Step{true, std::move(reply)};
  }

  std::vector<std::string> requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }
  std::string last_request() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_.empty() ? std::string() : requests_.back();
  }

  bool Transact(const std::string& request, std::string& reply) override {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(request);
    Step step = fallback_;
    if (!script_.empty()) {
      step = std::move(script_.front());
      script_.pop_front();
    }
    if (step.ok) reply += step.reply;
    return step.ok;
  }

 private:
  struct Step {
    bool ok;
    std::string reply;
  };
  mutable std::mutex mutex_;
  std::deque<Step> script_;
  Step fallback_{false, std::string()};  // unscripted exchanges fail
  std::vector<std::string> requests_;
  DRVL_SDS::link::Transport* previous_;
};

constexpr const char* kSuccessReply = "{\"_ERROR\":\"SUCCESS\"}";

}  // namespace dvk_test

#endif  // DVKELVANESVCINT_TESTS_SCRIPTED_TRANSPORT_H
