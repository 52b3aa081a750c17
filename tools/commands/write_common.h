// What the commands that change or make FLIC files share: the check of the file to change, the
// --background option, scaling a page to the animation's size, the one image of an edit, saving
// it through the module, rewriting an FLI file, and insert and replace themselves.
#pragma once

#include <cstdint>
#include <string>

#include "container/format.h"
#include "host/result.h"
#include "tools/base/options.h"
#include "tools/commands/commands.h"
#include "tools/hosting/animation_out.h"
#include "tools/hosting/module.h"
#include "tools/hosting/page_source.h"
#include "tools/hosting/save_host.h"
#include "tools/images/image.h"

// The header's frame count is 16 bits and readers refuse more than 4000 frames.
constexpr int32_t kMaxPagesWritten = kMaxFrames;

// What fltInfo says about a file that is to be changed.
struct EditableFile {
    int32_t pages = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    bool fli = false;  // an FLI file, which the module does not change: it is rewritten
};

// The file must exist and be an FLC file the module accepts (or, with `fliRewritten`, an FLI
// file, which the command rewrites); otherwise a message (naming 'flic convert' for an FLI
// file) is printed and the result is false.
bool ProbeEditable(const FilterModule& module, const std::string& path, const char* command,
                   EditableFile* out, bool fliRewritten = false);

// The message for an FLI file that is to be changed.
std::string FliEditRefusal(const char* command);

// Sets the background of transparent pixels from --background; false with `status` set.
bool ApplyBackgroundOption(const char* command, const Arguments& parsed, int* status);

// The option of the commands that write files anew, with the words --help and messages use.
constexpr OptionRule kChunksOption = {"chunks", true};
// --chunks standard|any: the chunks the file may hold (standard, the default: only those the
// format's own tools put into its type, which the small players in game engines need); false
// with `status` set for another word.
bool ParseChunksOption(const char* command, const Arguments& parsed, ChunkSet* chunks, int* status);

// "W x H", as messages give a picture's size.
std::string SizeText(uint32_t width, uint32_t height);

// The module scales a page of another size itself; say so before it happens.
void NoteScaling(const SourcePage& page, uint32_t width, uint32_t height);

// A page of a new animation is scaled by the kernel, as the module scales the pages it saves.
void NoteScaling(const SourcePage& page, const IndexedImage& image, uint32_t width,
                 uint32_t height);

// Scales the image to width x height through a kernel bitmap; its palette is the bitmap's.
Result ScaleImage(IndexedImage* image, uint32_t width, uint32_t height);

// Reads the one image of append, insert and replace (the first frame of a GIF); otherwise a
// message is printed and the result is false.
bool LoadOneImage(const std::string& path, SourcePage* page);

// Saves through fltSave; otherwise "cannot WHAT" is printed for the file and the result is
// false.
bool SaveEdit(const FilterModule& module, const std::string& shownPath, const SaveOrder& order,
              const std::string& what);

// An edit of an FLI file, which the module does not change: every page is read and the file
// is written again with the FLI writer, on a copy that then takes the file's place.
int RewriteFliFile(const FilterModule& module, const std::string& path, const EditableFile& target,
                   PageChange::Kind kind, int32_t page, SourcePage* image, bool inPlace,
                   const std::string& done);

// insert and replace: one page written at PAGE with the given save flags.
int RunPageEdit(const char* command, const Args& args, uint32_t saveFlags);

// The files of a command that rewrites an animation in place (FILE) or into OUT (IN OUT): `out`
// where it goes, `path` the input as a file the module can open. The exit status of a refused
// command line or input (`usage` and the verb of "- is VERB into OUT" say what the command
// takes), kExitOk otherwise.
struct RewriteFiles {
    bool intoOut = false;
    std::string out;
    std::string path;
};
int ParseRewriteFiles(const char* command, const char* usage, const char* verb,
                      const Arguments& parsed, RewriteFiles* files);
