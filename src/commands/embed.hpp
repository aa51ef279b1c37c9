#pragma once
// ollama_embed: texts to embedding vectors through an Ollama server (ai.base_url when the chat
// provider is Ollama, else the local one, http://127.0.0.1:11434; ai.embed_model, default
// "nomic-embed-text"). The answer and every failure name the server's address.
#include "ipc/command.hpp"
#include "net/http.hpp"

namespace quillo {

class CommandTable;

// How long a call waits on the server: the client's defaults, which end a connection that cannot
// be made or a reply that stalls for minutes (loading a model takes a while before the first
// byte). Registered as state, it replaces them.
struct EmbedRequestOptions {
  net::Options http;
};

// The Ollama server embeddings go to.
Result<std::string> ollama_address(const App& app);

Result<Json> ollama_embed(CallContext& ctx, const Json& args);

void register_embed_commands(CommandTable& table);

}  // namespace quillo
