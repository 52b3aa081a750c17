// "export: 12 of 48 pages" on one line of a terminal, rewritten in place. Nothing at all when
// standard error is not a terminal or --quiet was given, so logs and pipes stay clean.
#pragma once

#include <cstdint>
#include <string>

// Clears the line a progress drew, before a message is written; the next update draws it again.
void ClearProgress();

class Progress {
  public:
    // `total` 0 when the count is not known in advance.
    Progress(const std::string& label, int64_t total, const char* unit = "pages");
    ~Progress();  // clears the line
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void Update(int64_t done);

  private:
    std::string label_;
    int64_t total_;
    const char* unit_;
    bool shown_;
    bool drawn_ = false;
};
