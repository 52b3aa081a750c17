/*
 * Prints the command-line help to standard output from one table of commands. The general help
 * lists each command's name and summary, while the help for one command looks up its row and
 * prints the usage, summary and details. The shared texts on images and colour reduction follow
 * the general help and the commands that take an image.
 */
#include "tools/help.h"

#include <cstdio>

#include "tools/quantize.h"

namespace {

// PrintCommandHelp supplies the "usage: " in front of usage and the full stop after summary, so
// the strings carry neither. details must end with a newline, as nothing is added after it. The
// strings are printed through %s, so a percent sign in them needs no doubling.
struct CommandHelp {
    const char* name;
    const char* usage;
    const char* summary;
    const char* details;
};

// Ends with a newline. The callers print one more before the text that follows, which makes the
// blank line between the two.
constexpr const char* kImagesText =
    "Images are PNG files. A palettised PNG is taken as it is: its indices, and its palette\n"
    "padded with black entries to 256 colours. An image of another size than the animation's\n"
    "is scaled to the animation's size by the filter module during the save; a note says so.\n";

// Rows appear in the general help in this order. Within a row the neighbouring literals join into
// one string, so each line of details needs its own \n, and a comma dropped between two fields
// would merge them.
const CommandHelp kCommands[] = {
    {"info", "flic info FILE", "show what the module reports about FILE and list its records",
     "Prints the format, picture size, depth, page count, frame delay (ms) and compression as\n"
     "the filter module reports them, then one line per record of the file: its index (the\n"
     "frame index the module counts), the page it holds, its offset, its type (FRAME, PREFIX\n"
     "or the type in hex), its size, and for frames each chunk's type and size. Records in\n"
     "front of the first frame are listed with index '-'; the record after the last page is\n"
     "listed as the closing frame when the file has one. A truncated file stops the list with\n"
     "a message and exit status 1.\n"},
    {"export", "flic export FILE OUTDIR [--pages A-B]", "write pages of FILE as palettised PNGs",
     "Decodes the pages through the filter module, stepping forward through the animation,\n"
     "and writes each as an 8-bit palettised PNG with the page's own 256 colours, named\n"
     "OUTDIR/page-0001.png, page-0002.png, ... OUTDIR is created when missing.\n"
     "  --pages A-B   only pages A to B (1-based, inclusive); --pages A for one page\n"},
    {"check", "flic check FILE [--time]", "decode every page of FILE and report the first problem",
     "Decodes every page through the filter module. Exit status 0 when all pages decode,\n"
     "otherwise 1 with a message naming the page and what went wrong.\n"
     "  --time        also print how many pages per second were decoded\n"},
    {"stamp", "flic stamp FILE OUT.png", "write the postage stamp of FILE's first frame as a PNG",
     "Reads the postage stamp (thumbnail) of the first frame through the filter module and\n"
     "writes it as a palettised PNG with the 216-colour cube palette of stamps. A file without\n"
     "a stamp gives 'no postage stamp in the first frame' and exit status 1.\n"},
    {"create", "flic create OUT.flc IMAGE... [--stamp] [--speed MS]",
     "make a new FLC animation from images",
     "The first image becomes page 1 of a new file; the others are appended in order. An\n"
     "existing OUT.flc is removed first (a note says so). The first image sets the size.\n"
     "  --stamp       give page 1 a postage stamp made from the first image\n"
     "  --speed MS    set the delay between frames to MS milliseconds (default 0)\n"},
    {"append", "flic append FILE IMAGE", "add IMAGE as a new last page of FILE",
     "Appends the image after the last page of an existing FLC file.\n"},
    {"insert", "flic insert FILE PAGE IMAGE [--stamp]", "insert IMAGE before page PAGE of FILE",
     "Inserts the image so that it becomes page PAGE; the old page PAGE and all after it move\n"
     "back by one. PAGE may be one past the last page, which appends. Inserting before page 1\n"
     "removes the old first page's postage stamp.\n"
     "  --stamp       give the new page 1 a postage stamp (only when PAGE is 1)\n"},
    {"replace", "flic replace FILE PAGE IMAGE [--stamp]", "replace page PAGE of FILE with IMAGE",
     "Replaces the picture and colours of one page; the other pages keep theirs.\n"
     "  --stamp       give the new page 1 a postage stamp (only when PAGE is 1)\n"},
    {"delete", "flic delete FILE PAGE", "remove page PAGE from FILE",
     "Removes one page; the page after it is stored again as a complete picture, so every\n"
     "other page keeps its picture.\n"},
};

// Matches the whole name, with case: "Info" or "inf" finds nothing and gives null. The pointer
// leads into the static table and stays valid for the whole run.
const CommandHelp* Find(const std::string& name) {
    for (const CommandHelp& c : kCommands) {
        if (name == c.name) return &c;
    }
    return nullptr;
}

// Picks the commands that take an IMAGE argument, for which the texts on images and colours
// matter. "delete" also changes a file but takes no image, so it is left out. A new command that
// reads images has to be added here as well as to kCommands.
bool Writes(const std::string& name) {
    return name == "create" || name == "append" || name == "insert" || name == "replace";
}

}  // namespace

// The text here is itself the printf format, unlike the table's strings, so a literal percent sign
// in it would have to be doubled.
void PrintGeneralHelp() {
    std::printf(
        "usage: flic COMMAND ARGUMENTS...\n"
        "Reads and writes FLIC animations (FLI and FLC files) through the filter module\n"
        "libflicfilter.so, loaded from the directory of this program or from ../lib beside\n"
        "it. Everything written is FLC with 8 bits per pixel; pages are numbered from 1.\n\n"
        "commands:\n");
    // Names are padded to 8 characters to line up the summaries. The longest now is "replace" with
    // 7; a name of more than 8 would push its summary out of the column.
    for (const CommandHelp& c : kCommands) std::printf("  %-8s %s\n", c.name, c.summary);
    std::printf("\n'flic COMMAND --help' describes a command and its options.\n\n%s\n%s",
                kImagesText, kQuantizeMethod);
    std::printf(
        "\nexit status: 0 on success, 1 when an operation fails (the message names the file,\n"
        "what went wrong and the module's result code), 2 for a wrong command line.\n");
}

// Prints nothing for an unknown command, so the caller can answer false with a message of its own.
bool PrintCommandHelp(const std::string& command) {
    const CommandHelp* c = Find(command);
    if (c == nullptr) return false;
    // For "delete" this gives "usage: flic delete FILE PAGE", then "remove page PAGE from FILE."
    // and, after a blank line, the details.
    std::printf("usage: %s\n%s.\n\n%s", c->usage, c->summary, c->details);
    if (Writes(command)) std::printf("\n%s\n%s", kImagesText, kQuantizeMethod);
    return true;
}
