/*
 * Builds the "log" plugin. Its setup fills an empty log folder and file name from the app's
 * identity and registers every sink it makes. Its "write" operation stores one page record taken
 * from the call's JSON.
 */
#include "desktop/log_plugin.hpp"

#include <glib.h>

namespace desktop::plugins {

Plugin log(log::Outputs outputs, TakeSinks also) {
    Plugin p;
    p.name = "log";
    p.setup = [outputs, also](App& app) mutable {
        // An empty folder becomes <user data dir>/<identifier>/logs.
        if (outputs.dir.empty())
            outputs.dir =
                std::filesystem::path(g_get_user_data_dir()) / app.identity().identifier / "logs";
        if (outputs.file_name.empty()) outputs.file_name = app.identity().product_name;
        auto sinks = log::make_outputs(outputs);
        for (const auto& s : sinks) log::add_sink(s);
        if (also) also(sinks);
    };
    p.operations["write"] = [](App&, Call call) {
        try {
            log::write_page_record(call.json());
        } catch (const Error& e) {
            // An Error from writing rejects the call, so no null answer follows it.
            call.respond.reject(e.what());
            return;
        }
        call.respond.resolve_json("null");
    };
    return p;
}

}  // namespace desktop::plugins
