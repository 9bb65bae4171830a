#pragma once

#include <stdexcept>
#include <string>

// A malformed call: it becomes a JSON-RPC error response, never a tool result.
class McpException : public std::runtime_error {
  public:
    McpException(int code, const std::string& message) : std::runtime_error(message), m_code(code) {}
    int code() const { return m_code; }

  private:
    int m_code;
};
