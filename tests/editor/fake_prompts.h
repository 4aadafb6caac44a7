#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "editor/prompts.h"

namespace quenmoor::test {

// Answers each showOpen() with the next queued choice; an empty queue means "Cancel".
class FakeOpenFileDialog : public OpenFileDialog {
  public:
    void choose(std::string path) { m_answers.push_back(std::move(path)); }
    // The next showOpen() reports a chosen file whose name cannot be passed on.
    void chooseUnusable(Error error) { m_unusable = std::move(error); }
    void setFilter(std::string filter) override { this->filter = std::move(filter); }
    void startIn(const std::string& file) override { startedIn.push_back(file); }
    Expected<bool> showOpen() override {
        ++shown;
        if (m_unusable)
            return Unexpected(*std::exchange(m_unusable, std::nullopt));
        if (m_answers.empty())
            return false;
        m_fileName = m_answers.front();
        m_answers.pop_front();
        return true;
    }
    std::string fileName() const override { return m_fileName; }

    std::string filter;
    std::vector<std::string> startedIn; // what startIn() was given before each showOpen()
    int shown = 0;

  private:
    std::deque<std::string> m_answers;
    std::optional<Error> m_unusable;
    std::string m_fileName;
};

class FakeMessageBox : public MessageBox {
  public:
    struct Shown {
        std::string prompt;
        std::string title;
        Icon icon;
    };
    void show(std::string_view prompt, std::string_view title, Icon icon) override {
        messages.push_back({std::string(prompt), std::string(title), icon});
    }
    // Answers with the next queued answer; an empty queue means No, the default button.
    bool ask(std::string_view prompt, std::string_view title) override {
        questions.push_back({std::string(prompt), std::string(title), Icon::Exclamation});
        if (answers.empty())
            return false;
        const bool yes = answers.front();
        answers.pop_front();
        return yes;
    }
    std::vector<Shown> messages;
    std::vector<Shown> questions;
    std::deque<bool> answers;
};

class FakeProgramEnd : public ProgramEnd {
  public:
    void end() override { ++ended; }
    int ended = 0;
};

// Runs the work at once on the caller's thread. `whileWaiting` runs when the work says it waits
// (inside the wait, as a window's events would), so a test can press Cancel or Exit there.
class FakeWaitRunner : public WaitRunner {
  public:
    void run(std::string_view waitingFor, const Work& work) override {
        ++runs;
        std::stop_source stop;
        m_stop = &stop;
        work(stop.get_token(), [this, what = std::string(waitingFor)] {
            waitedFor.push_back(what);
            if (whileWaiting)
                whileWaiting();
        });
        m_stop = nullptr;
    }
    void cancel() override {
        ++cancels;
        if (m_stop)
            m_stop->request_stop();
    }

    std::function<void()> whileWaiting;
    std::vector<std::string> waitedFor;
    int runs = 0;
    int cancels = 0;

  private:
    std::stop_source* m_stop = nullptr;
};

// Keeps what it was asked to watch; a test tells it the file changed.
class FakeFileWatch : public FileWatch {
  public:
    void watch(const std::string& file, Changed changed) override {
        watched = file;
        m_changed = std::move(changed);
    }
    // What the watch's caller answered: false asks to be called again shortly.
    bool fileChanged() { return m_changed ? m_changed() : true; }

    std::string watched = "(never asked)";

  private:
    Changed m_changed;
};

} // namespace quenmoor::test
