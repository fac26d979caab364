// Prints a file as a failure of the tests shows it (excerpt.h), for the
// end-to-end script. Usage: excerpt_of_file FILE
#include "excerpt.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: excerpt_of_file FILE\n";
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    if (!file) {
        std::cerr << "excerpt_of_file: cannot open " << argv[1] << '\n';
        return 1;
    }
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    std::cout << excerptOf(text);
    return 0;
}
