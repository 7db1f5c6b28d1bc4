// Writes the seed corpus for fuzz_names into DIR: a path and the names its
// folder holds, NUL-separated, behind the tries byte and the flags byte.
#include "seeds.h"

#include <string>

int main(int argc, char** argv) {
    const std::filesystem::path dir = seeds::folder(argc, argv);
    auto put = [&dir](const char* file, std::string s) {
        seeds::put(dir / file, std::vector<std::uint8_t>(s.begin(), s.end()));
    };
    using namespace std::string_literals;
    put("plain", "\x05\x01songs/beyond.mod\0BEYOND.KST\0beyond~1.kst"s);
    put("long", "\x1f\x00C:\\MUSIC\\averylongname.wav\0AVERYLON.GUS\0AVERYL~1.GUS\0averyl~2.gus"s);
    put("device", "\x03\x01con.mod\0CON~1.KST"s);
    put("amiga", "\x02\x01mod.my title\0MY TITLE.KST"s);
    put("marks", "\x09\x00a+b c,d;e=[f].wav\0A_B_C_D_.GUS"s);
    put("utf8", "\x02\x01/tmp/\xc3\xa9t\xc3\xa9 ann\xc3\xa9"
                "e.mod"s);
    put("hidden", "\x01\x02.hidden.mod"s);
    put("nine",
        "\x1f\x01x.mod\0X.KST\0X~1.KST\0X~2.KST\0X~3.KST\0X~4.KST\0X~5.KST\0X~6.KST\0X~7.KST\0X~8.KST\0X~9.KST"s);
    return 0;
}
