#include "stream_places.h"

StreamPlaces::StreamPlaces()
    : input_(std::cin.rdbuf(), &Accesses::firstInputTakenAt),
      output_(std::cout.rdbuf(), &Accesses::firstOutputWrittenAt),
      error_(std::cerr.rdbuf(), &Accesses::firstErrorWrittenAt)
{
    std::cin.rdbuf(&input_);
    std::cout.rdbuf(&output_);
    std::cerr.rdbuf(&error_);
}

StreamPlaces::~StreamPlaces()
{
    std::cout.flush();
    std::cerr.flush();
    std::cin.rdbuf(input_.next());
    std::cout.rdbuf(output_.next());
    std::cerr.rdbuf(error_.next());
}

void StreamPlaces::Noting::note() const { noteTheFirstPlace(first_); }

StreamPlaces::Noting::int_type StreamPlaces::Noting::overflow(int_type character)
{
    note();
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
