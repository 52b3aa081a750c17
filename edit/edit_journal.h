// An edit in place made step by step, with what it takes to put the file back when a later step
// fails: the old header and length, copies of the bytes that new frames overwrite, and the tail
// moves made. Unless the edit is committed, leaving the scope undoes it, so that every early
// return of a failing step leaves the file as it was and passes the step's own result up.
#pragma once

#include <cstdint>

#include "host/result.h"

// The most bytes a frame of a w x h page can take, whatever its encoding: a BYTE_RUN line packs
// into at most 2w + 1 bytes and a DELTA_FLC line into at most 2w + 8 with its skip and op words;
// 1600 covers the frame and chunk headers, a full palette chunk and the line count word twice
// over. Copies kept for an undo cover this much behind the place where frames are written.
uint64_t FrameBytesBound(uint32_t width, uint32_t height, uint32_t stampSize);
// An appended frame gives up its delta for the picture itself once the delta grows past w x h
// bytes, one line at most after it did.
uint64_t AppendedFrameBytesBound(uint32_t width, uint32_t height);

class EditJournal {
  public:
    explicit EditJournal(int32_t file) : file_(file) {}
    ~EditJournal();
    EditJournal(const EditJournal&) = delete;
    EditJournal& operator=(const EditJournal&) = delete;

    // Notes the file's length and keeps its header. Comes before anything in the file changes.
    Result Begin();
    uint32_t length() const { return length_; }
    // The file is going to reach `peak` bytes: grows it with zeros to there now, so that a lack
    // of room shows before anything changes. The edit writes over them or cuts them off.
    Result Reserve(uint64_t peak);
    // Keeps the bytes of [at, at + count) that the file holds before they are overwritten: the
    // bytes of the file as it was and of the tails moved since; zeros grown by Reserve are not
    // worth keeping.
    Result Keep(uint32_t at, uint64_t count);
    // Moves the tail (the bytes from `from` to the length at Begin) to `to`, without cutting the
    // file behind it.
    Result MoveTail(uint32_t from, uint32_t to);
    // Ends the file at `finalLength` when it is longer. Cutting is the last change of an edit:
    // what it removes is not kept.
    Result CutTo(uint32_t finalLength);
    // The edit is complete; nothing is undone any more.
    void Commit() { committed_ = true; }

  private:
    enum class Step : uint8_t { kKept, kMoved };
    struct Entry {
        Step step;
        uint32_t at;  // kept bytes' offset, or the moved tail's old offset
        uint32_t to;  // the moved tail's new offset
        uint32_t count;
        uint8_t* copy;
    };
    static constexpr int kMostEntries = 8;

    Result Add(const Entry& entry);
    void Undo();

    int32_t file_;
    uint32_t length_ = 0;
    uint32_t contentEnd_ = 0;  // the end of the file's bytes where they stand now
    uint32_t reserved_ = 0;    // the length the file has been grown to
    bool begun_ = false;
    bool committed_ = false;
    Entry entries_[kMostEntries] = {};
    int entryCount_ = 0;
};
