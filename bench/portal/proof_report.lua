-- wrk script: real match reports with their proofs, read from TARVEL_BENCH_BODIES (one JSON body
-- a line, each a distinct match). Each wrk thread plays as one of TARVEL_BENCH_TOKENS' players
-- and posts its own share of the lines, each once, so no reply comes from storage.
local tokens = {}
for t in string.gmatch(os.getenv("TARVEL_BENCH_TOKENS") or "", "[^,]+") do
  table.insert(tokens, t)
end
local threads = {}
local index = 0
local count = 1
local token = tokens[1]
local bodies = {}
local next_body = 0

function setup(thread)
  thread:set("index", #threads)
  thread:set("token", tokens[(#threads % #tokens) + 1])
  table.insert(threads, thread)
  for _, t in ipairs(threads) do t:set("count", #threads) end
end

function init(args)
  index = wrk.thread:get("index") or 0
  count = wrk.thread:get("count") or 1
  token = wrk.thread:get("token") or token
  local n = 0
  for line in io.lines(os.getenv("TARVEL_BENCH_BODIES")) do
    if n % count == index then table.insert(bodies, line) end
    n = n + 1
  end
end

local exhausted = false
function request()
  next_body = next_body + 1
  if next_body > #bodies then
    exhausted = true
    next_body = 1
  end
  return wrk.format("POST", "/api/matches", {
    ["Content-Type"] = "application/json",
    ["Accept"] = "application/json",
    ["Authorization"] = "Bearer " .. token,
  }, bodies[next_body])
end

function response(status, headers, body)
  if exhausted then
    io.stderr:write("proof_report.lua: the bodies ran out; reports were repeated\n")
    exhausted = false
  end
end
