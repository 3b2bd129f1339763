-- wrk script: genuine match reports with their proofs, one JSON body a line in
-- TARVEL_BENCH_BODIES, each a distinct match. Each wrk thread posts as one of
-- TARVEL_BENCH_TOKENS' players, in turn, and posts every TARVEL_BENCH_THREADS-th line from its
-- own index on, each once. Everything a thread needs is set before it starts: wrk starts each
-- thread right after its setup. At the end: "statuses 200=… 429=…" and whether bodies ran out.
local tokens = {}
for t in string.gmatch(os.getenv("TARVEL_BENCH_TOKENS") or "", "[^,]+") do
  table.insert(tokens, t)
end
local threads = {}

function setup(thread)
  thread:set("index", #threads)
  thread:set("token", tokens[(#threads % #tokens) + 1])
  table.insert(threads, thread)
end

local bodies = {}
local next_body = 0
local token = ""
local counts = {}

function init(args)
  local index = wrk.thread:get("index")
  local count = tonumber(os.getenv("TARVEL_BENCH_THREADS"))
  token = wrk.thread:get("token")
  local n = 0
  for line in io.lines(os.getenv("TARVEL_BENCH_BODIES")) do
    if n % count == index then table.insert(bodies, line) end
    n = n + 1
  end
end

function request()
  next_body = next_body + 1
  if next_body > #bodies then
    wrk.thread:set("repeated", 1)
    next_body = 1
  end
  return wrk.format("POST", "/api/matches", {
    ["Content-Type"] = "application/json",
    ["Accept"] = "application/json",
    ["Authorization"] = "Bearer " .. token,
  }, bodies[next_body])
end

function response(status, headers, body)
  counts[status] = (counts[status] or 0) + 1
  wrk.thread:set("c" .. status, counts[status])
end

function done(summary, latency, requests)
  local line = "statuses"
  local repeated = false
  for _, status in ipairs({200, 409, 413, 422, 429, 500, 503}) do
    local total = 0
    for _, thread in ipairs(threads) do total = total + (thread:get("c" .. status) or 0) end
    if total > 0 then line = line .. " " .. status .. "=" .. total end
  end
  for _, thread in ipairs(threads) do repeated = repeated or thread:get("repeated") == 1 end
  if repeated then line = line .. " (the bodies ran out: some reports were sent twice)" end
  io.write(line .. "\n")
end
