// The code-conversion error category: names the four results of a
// code-conversion facet.
#include <vantle/filesystem/codecvt_error_category.hpp>

#include <string>

namespace vantle {
namespace filesystem {

namespace {

class codecvt_error_cat final : public system::error_category {
public:
    constexpr codecvt_error_cat() noexcept = default;
    const char* name() const noexcept override { return "codecvt"; }
    std::string message(int ev) const override {
        switch (ev) {
            case 0:
                return "ok";
            case 1:
                return "partial";
            case 2:
                return "error";
            case 3:
                return "noconv";
            default:
                return "unknown error";
        }
    }
};

// Constant-initialised, and never destroyed, like the shared categories.
codecvt_error_cat codecvt_error_cat_instance;

}  // namespace

const system::error_category& codecvt_error_category() noexcept {
    return codecvt_error_cat_instance;
}

}  // namespace filesystem
}  // namespace vantle
