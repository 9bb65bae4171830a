#pragma once

#include "platform/async/clock.h"
#include "services/mcp/mcp_task_backend.h"

#include <QCoroTask>
#include <QString>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>

// The JSON-RPC side of the agent server: answers one decoded Model Context Protocol message
// at a time and offers the eight task tools. Holds no per-client state.
class McpTaskServer {
  public:
    using Json = nlohmann::ordered_json;
    // Called at every use, so the tools always work on the current task service.
    using BackendGetter = std::function<std::shared_ptr<McpTaskBackend>()>;
    using IdGenerator = std::function<QString()>;

    static constexpr const char* protocolVersion = "2025-06-18";
    // The JSON-RPC error of a tool call made while nobody is signed in (a server error of the
    // implementation's own range).
    static constexpr int kNotSignedInCode = -32001;
    // The longest title and notes a tool stores, in characters (code points).
    static constexpr qsizetype kMaxTitleLength = 500;
    static constexpr qsizetype kMaxNotesLength = 10000;

    McpTaskServer(BackendGetter taskService, std::function<void()> onChanged, std::shared_ptr<Clock> clock,
                  IdGenerator newId);
    virtual ~McpTaskServer() = default;

    // The response object, or none for a notification. Bad messages become error responses;
    // it fails only on an internal fault.
    virtual QCoro::Task<std::optional<Json>> handle(Json message);

    // The eight tool descriptors published by "tools/list", built once.
    static const Json& toolDescriptors();

    static Json successResponse(const Json& id, Json result);
    static Json errorResponse(const Json& id, int code, const std::string& message);
    static Json toolResult(const Json& result);
    static Json toolError(const std::string& text);
    static Json taskNotFound(const QString& id);
    static Json taskJson(const McpTask& task);

  private:
    using ToolHandler = QCoro::Task<Json> (McpTaskServer::*)(Json arguments);

    QCoro::Task<Json> dispatch(std::string method, Json message);
    QCoro::Task<Json> callTool(std::string name, Json arguments);

    // The tools (mcp_task_tools.cpp).
    QCoro::Task<Json> listTasks(Json arguments);
    QCoro::Task<Json> listBacklog(Json arguments);
    QCoro::Task<Json> createTask(Json arguments);
    QCoro::Task<Json> scheduleTask(Json arguments);
    QCoro::Task<Json> completeTask(Json arguments);
    QCoro::Task<Json> reopenTask(Json arguments);
    QCoro::Task<Json> unscheduleTask(Json arguments);
    QCoro::Task<Json> deleteTask(Json arguments);

    enum class Change { complete, reopen, unschedule };
    QCoro::Task<Json> mutateById(Json arguments, Change change);
    static QString requireTaskId(const Json& arguments, const std::string& toolName);
    std::shared_ptr<McpTaskBackend> backend() const;
    void changed() const {
        if (m_onChanged)
            m_onChanged();
    }

    static ToolHandler toolHandler(const std::string& name);

    BackendGetter m_taskService;
    std::function<void()> m_onChanged;
    std::shared_ptr<Clock> m_clock;
    IdGenerator m_newId;
};
