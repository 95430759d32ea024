/*
 * Opens a local data folder through the same start-up steps as the program and sends commands
 * through the real dispatcher, blocking until each reply arrives. The constructor prepares the
 * folders, the pool and the schema in order, then hands the pool to the App's state and builds the
 * dispatcher over the command list. call turns the worker's reply into an Answer, and must throws
 * on a rejection.
 */
#include "environment.hpp"

#include <future>
#include <stdexcept>

#include "core/handlers.hpp"
#include "core/state.hpp"
#include "utils/helpers/db.hpp"
#include "utils/helpers/fs.hpp"
#include "utils/helpers/indexes.hpp"
#include "utils/helpers/migrations.hpp"
#include "utils/helpers/visit_counts.hpp"

namespace oru::bench {

Environment::Environment(const std::filesystem::path& local_data_dir)
    : local_data_dir_(local_data_dir) {
    const auto paths = app_paths(local_data_dir_);
    create_app_folders(paths);
    auto pool = connect_database(paths);
    // Each schema step reports failure by returning false, and any false throws here, so no App or
    // dispatcher is built over a half-prepared database.
    if (!db::migrate(*pool)) throw std::runtime_error("the migrations failed");
    if (!db::create_supporting_indexes(*pool)) {
        throw std::runtime_error("the supporting indexes failed");
    }
    if (!db::keep_visit_counts(*pool)) throw std::runtime_error("the stored visit counts failed");
    app_ = std::make_shared<App>(local_data_dir_, nullptr, nullptr);
    app_->manage(AppState{std::move(pool)});
    dispatcher_ = std::make_unique<Dispatcher>(
        command_list(), app_, std::make_shared<TaskPool>(TaskPool::default_threads()));
}

Environment::~Environment() = default;

std::filesystem::path Environment::database_file() const {
    return app_paths(local_data_dir_).database_file;
}

Answer Environment::call(const std::string& command, Json args) {
    std::promise<Answer> done;
    auto answer = done.get_future();
    Call call{command, std::move(args), Reply([&done](bool ok, std::string payload) {
                  done.set_value({ok, std::move(payload)});
              })};
    // A command the dispatcher does not know is rejected here, so the promise is still settled and
    // get() below has a value to return.
    if (!dispatcher_->invoke(call)) call.reply.reject(not_found_text(command));
    return answer.get();
}

std::string Environment::must(const std::string& command, Json args) {
    auto answer = call(command, std::move(args));
    if (!answer.ok) throw std::runtime_error(command + ": " + answer.payload);
    return std::move(answer.payload);
}

}  // namespace oru::bench
