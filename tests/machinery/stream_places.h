// For as long as a StreamPlaces lives, std::cin, std::cout and std::cerr
// go through buffers, and the C library's stdin, stdout and stderr through
// streams of their own, that note in the accesses (accesses.h) where the
// code first took input or wrote through each, and hand everything on to
// the buffers and streams they had, at once, so that what a routine or the
// driver reads or writes names its line of main.cpp.
//
// What it does not see: input and output straight through a descriptor,
// read() or write() say, which the watch sees all the same (watch.h),
// without a place.
#pragma once

#include "accesses.h"

#include <cstdio>
#include <iostream>
#include <streambuf>

// A stream of the C library's in place of another, which notes the place
// of its first use, and hands on.
struct NotingStream {
    std::FILE* was = nullptr;
    Place Accesses::*first = nullptr;
    std::FILE* noting = nullptr;
};

class StreamPlaces {
public:
    StreamPlaces();
    ~StreamPlaces();
    StreamPlaces(const StreamPlaces&) = delete;
    StreamPlaces& operator=(const StreamPlaces&) = delete;
    StreamPlaces(StreamPlaces&&) = delete;
    StreamPlaces& operator=(StreamPlaces&&) = delete;

    // Whether std::cout still writes through the buffer that notes.
    [[nodiscard]] bool outputAsItWas() const { return std::cout.rdbuf() == &output_; }

private:
    // A buffer that notes the place of its first use, and hands on.
    class Noting : public std::streambuf {
    public:
        Noting(std::streambuf* next, Place Accesses::*first) : next_(next), first_(first) {}

        [[nodiscard]] std::streambuf* next() const { return next_; }

    protected:
        int_type overflow(int_type character) override;
        std::streamsize xsputn(const char* text, std::streamsize count) override;
        int sync() override;
        int_type underflow() override;
        int_type uflow() override;
        std::streamsize xsgetn(char* text, std::streamsize count) override;

    private:
        void note() const;

        std::streambuf* next_;
        Place Accesses::*first_;
    };

    Noting input_;
    Noting output_;
    Noting error_;
    NotingStream cInput_;
    NotingStream cOutput_;
    NotingStream cError_;
};
