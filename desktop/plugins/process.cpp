#include "desktop/process.hpp"

namespace desktop::plugins {

Plugin process() {
    Plugin p;
    p.name = "process";
    p.operations["exit"] = [](App& app, Call call) {
        const auto& j = call.json();
        int code = 0;
        if (j.is_object() && j.contains("code") && j.at("code").is_number_integer())
            code = j.at("code").get<int>();
        call.respond.resolve_json("null");
        app.exit(code);
    };
    p.operations["restart"] = [](App& app, Call call) {
        // Answered first: the page goes away with the process image.
        call.respond.resolve_json("null");
        app.restart();
    };
    return p;
}

}  // namespace desktop::plugins
