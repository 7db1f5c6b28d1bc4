/*
 * Rethrows the exception being handled and sorts it by type into a drv::ending, whose words stay
 * in the caller's string.
 */
#include "errors.h"

#include <new>

namespace host {

drv::ending caught(std::string& reason) {
    using drv::fault;
    // Derived types come before their bases: with refused ahead of read_only_file, a read-only
    // output would end as fault::refused.
    try {
        throw;
    } catch (const read_only_file&) {
        return {fault::read_only};
    } catch (const refused& e) {
        reason = e.what();
        return {fault::refused, reason};
    } catch (const full_while_replacing& e) {
        reason = e.code().message();
        return {.what = fault::not_written, .reason = reason, .both = true};
    } catch (const read_failed& e) {
        reason = e.code().message();
        return {fault::refused, reason};
    } catch (const std::system_error& e) {
        // Everything else the files throw is the output's.
        reason = e.code().message();
        return {fault::not_written, reason};
    } catch (const std::bad_alloc&) {
        reason = "out of memory";
        return {fault::refused, reason};
    }
}

} // namespace host
