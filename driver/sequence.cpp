#include "sequence.h"

namespace drv {

ending check(files& f, record& rec, std::string_view input, std::string_view target) {
    if (f.is_input(target)) return {fault::is_itself};
    if (const std::string_view e = rec.earlier(target, input); !e.empty())
        return {fault::written_from, {}, e};
    return {};
}

ending convert(const program& p, files& f, console& con, std::string_view input,
               std::string_view target, given g) {
    file_voice v(con, input);
    const plat::outcome r = f.convert(target, p.step, v, g);
    // A text the step left open ends before the reason is said.
    con.ended();
    if (r.how == plat::ended::done) return {};
    ending e{fault::refused, r.why};
    f.why(r.how, e);
    return e;
}

int run_file(const program& p, files& f, record& rec, console& con, std::string_view input,
             given g) {
    std::string_view target;
    ending e;
    if (f.name(input, target, e) && f.open(input, e)) {
        e = check(f, rec, input, target);
        if (e.what == fault::none) e = convert(p, f, con, input, target, g);
        if (e.what == fault::none) rec.add(target, input);
        f.close();
    }
    return tell(p, con, input, target, e);
}

int each_file(const program& p, files& f, record& rec, console& con, file_list& l, given g) {
    int st = 0;
    for (int i = 0; i < l.count(); ++i) {
        const int r = run_file(p, f, rec, con, l.name(i), g);
        if (r != 0) st = 1;
        if (!l.go_on(i, r)) return 1;
    }
    return st;
}

} // namespace drv
