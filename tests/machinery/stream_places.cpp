/*
 * Stands between the program and its standard streams, both the C++ buffers and the C FILE
 * pointers, for the life of a StreamPlaces. Each access that comes through calls noteTheFirstPlace
 * with that stream's member of Accesses, then goes on to the stream that was there before.
 */
#include "stream_places.h"

#include <unistd.h>

namespace {

ssize_t writeNoting(void* cookie, const char* bytes, std::size_t size)
{
    auto& stream = *static_cast<NotingStream*>(cookie);
    noteTheFirstPlace(stream.first);
    const std::size_t written = std::fwrite(bytes, 1, size, stream.was);
    std::fflush(stream.was);
    return written == 0 && size > 0 ? -1 : static_cast<ssize_t>(written);
}

ssize_t readNoting(void* cookie, char* bytes, std::size_t size)
{
    auto& stream = *static_cast<NotingStream*>(cookie);
    noteTheFirstPlace(stream.first);
    // Reads the descriptor itself, so a line typed at a terminal returns at once, where fread
    // would wait for size bytes.
    return read(fileno(stream.was), bytes, size);
}

// The stream in place of the one given, where one can be made, for as long
// as it stays there.
void putInPlace(NotingStream& stream, std::FILE*& standard, Place Accesses::*first, bool input)
{
    stream.was = standard;
    stream.first = first;
    cookie_io_functions_t functions{};
    if (input) {
        functions.read = readNoting;
    } else {
        functions.write = writeNoting;
    }
    // The cookie is the address of stream, which must therefore stay put until putBack. Where this
    // gives null, the standard stream stays as it was.
    stream.noting = fopencookie(&stream, input ? "r" : "w", functions);
    if (stream.noting != nullptr) {
        // Unbuffered, so that writeNoting runs within the call that writes, not at some later
        // flush.
        std::setvbuf(stream.noting, nullptr, _IONBF, 0);
        standard = stream.noting;
    }
}

void putBack(NotingStream& stream, std::FILE*& standard)
{
    if (stream.noting != nullptr) {
        // Before the close, so that the standard pointer never names a closed stream.
        standard = stream.was;
        std::fclose(stream.noting);  // NOLINT(cppcoreguidelines-owning-memory): fopencookie made it
    }
}

}  // namespace

StreamPlaces::StreamPlaces()
    : input_(std::cin.rdbuf(), &Accesses::firstInputTakenAt),
      output_(std::cout.rdbuf(), &Accesses::firstOutputWrittenAt),
      error_(std::cerr.rdbuf(), &Accesses::firstErrorWrittenAt)
{
    std::cin.rdbuf(&input_);
    std::cout.rdbuf(&output_);
    std::cerr.rdbuf(&error_);
    putInPlace(cInput_, stdin, &Accesses::firstInputTakenAt, true);
    putInPlace(cOutput_, stdout, &Accesses::firstOutputWrittenAt, false);
    putInPlace(cError_, stderr, &Accesses::firstErrorWrittenAt, false);
}

StreamPlaces::~StreamPlaces()
{
    std::cout.flush();
    std::cerr.flush();
    putBack(cError_, stderr);
    putBack(cOutput_, stdout);
    putBack(cInput_, stdin);
    // The buffers in place are members, destroyed after this body: cin, cout and cerr must let go
    // of them first.
    std::cin.rdbuf(input_.next());
    std::cout.rdbuf(output_.next());
    std::cerr.rdbuf(error_.next());
}

void StreamPlaces::Noting::note() const { noteTheFirstPlace(first_); }

StreamPlaces::Noting::int_type StreamPlaces::Noting::overflow(int_type character)
{
    note();
    // An overflow with eof brings no character to write, and not_eof reports success.
    return traits_type::eq_int_type(character, traits_type::eof())
               ? traits_type::not_eof(character)
               : next_->sputc(traits_type::to_char_type(character));
}

std::streamsize StreamPlaces::Noting::xsputn(const char* text, std::streamsize count)
{
    note();
    return next_->sputn(text, count);
}

int StreamPlaces::Noting::sync() { return next_->pubsync(); }

StreamPlaces::Noting::int_type StreamPlaces::Noting::underflow()
{
    note();
    return next_->sgetc();
}

// Takes the character with sbumpc, where underflow only looks at it with sgetc; the inherited
// uflow would need a get area to advance.
StreamPlaces::Noting::int_type StreamPlaces::Noting::uflow()
{
    note();
    return next_->sbumpc();
}

std::streamsize StreamPlaces::Noting::xsgetn(char* text, std::streamsize count)
{
    note();
    return next_->sgetn(text, count);
}
