// Draws the fighter sheets, the blast and the small guy sheet, and writes the frame tables the
// game's data modules include.
// Usage: kolvane-fighter-art <images dir> <generated sources dir>
#include <iostream>
#include <string>

#include "tools/fighter/sheets.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: kolvane-fighter-art <images dir> <generated sources dir>\n";
        return 2;
    }
    const std::string images = argv[1], generated = argv[2];
    if (!fighterart::writeAllSheets(images, generated)) {
        std::cerr << "kolvane-fighter-art: could not write the sheets\n";
        return 1;
    }
    return 0;
}
