#include "services/tray/task_service_tray_tasks.h"

namespace {

// The service stays alive for the whole wait.
QCoro::Task<std::vector<Task>> trayTasksInRange(std::shared_ptr<TaskService> service, DateTime start, DateTime end) {
    co_return co_await service->getTasksInRange(start, end);
}

QCoro::Task<void> completeTrayTask(std::shared_ptr<TaskService> service, Task task) {
    co_await service->completeTask(std::move(task));
}

} // namespace

QCoro::Task<std::vector<Task>> TaskServiceTrayTasks::getTasksInRange(DateTime start, DateTime end) {
    return trayTasksInRange(m_service(), start, end);
}

QCoro::Task<void> TaskServiceTrayTasks::completeTask(Task task) {
    return completeTrayTask(m_service(), std::move(task));
}
