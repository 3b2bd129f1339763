-- wrk script: real match reports with their proofs, read from TARVEL_BENCH_BODIES (one JSON body
-- a line, each a distinct match). Each wrk thread plays as one of TARVEL_BENCH_TOKENS' players
-- and posts its own share of the lines, each once, so no reply comes from storage.
--   wrk -tN ... -s proof_report.lua URL -- N
-- The number of threads comes after "--": wrk calls setup and then init for one thread before
-- it calls them for the next, so no thread may learn the count from the ones set up after it,
-- and once a thread runs, nothing else may touch its state.
local tokens = {}
for t in string.gmatch(os.getenv("TARVEL_BENCH_TOKENS") or "", "[^,]+") do
  table.insert(tokens, t)
end
local threads = {}
local index = 0
local token = tokens[1]
local bodies = {}
-- The numbers of the lines this thread took, for the check at the end (a global: done reads it).
taken = {}
local next_body = 0

-- Only the thread being set up, before it starts.
function setup(thread)
  thread:set("index", #threads)
  thread:set("token", tokens[(#threads % #tokens) + 1])
  table.insert(threads, thread)
end

function init(args)
  index = wrk.thread:get("index") or 0
  token = wrk.thread:get("token") or token
  local count = tonumber(args[1] or "")
  if not count or count < 1 or index >= count then
    io.stderr:write("proof_report.lua: give the number of threads after --, as with -t\n")
    os.exit(2)
  end
  local n = 0
  for line in io.lines(os.getenv("TARVEL_BENCH_BODIES")) do
    if n % count == index then
      table.insert(bodies, {n, line})
    end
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
  local body = bodies[next_body]
  table.insert(taken, body[1])
  return wrk.format("POST", "/api/matches", {
    ["Content-Type"] = "application/json",
    ["Accept"] = "application/json",
    ["Authorization"] = "Bearer " .. token,
  }, body[2])
end

-- How the portal judged the reports it stored: "rated":true, or the reason they count nowhere
-- (practice, copy, unverified). Genuine reports of distinct maps are all rated.
judged = {}
function response(status, headers, body)
  local j = "not stored (" .. status .. ")"
  if status == 200 then
    j = string.find(body or "", '"rated":true', 1, true) and "rated" or
        (string.match(body or "", '"reason":"(%a+)"') or "unrated")
  end
  judged[j] = (judged[j] or 0) + 1
  if exhausted then
    io.stderr:write("proof_report.lua: the bodies ran out; reports were repeated\n")
    exhausted = false
  end
end

-- Every thread has stopped: no line may have gone out from two of them.
function done(summary, latency, requests)
  local seen = {}
  local total = 0
  local twice = 0
  local kinds = {}
  for _, t in ipairs(threads) do
    for kind, n in pairs(t:get("judged") or {}) do kinds[kind] = (kinds[kind] or 0) + n end
  end
  local line = {}
  for kind, n in pairs(kinds) do table.insert(line, kind .. "=" .. n) end
  table.sort(line)
  io.stderr:write("proof_report.lua: replies " .. table.concat(line, " ") .. "\n")
  for _, t in ipairs(threads) do
    for _, n in ipairs(t:get("taken") or {}) do
      total = total + 1
      if seen[n] then twice = twice + 1 end
      seen[n] = true
    end
  end
  io.stderr:write(string.format(
    "proof_report.lua: %d threads took %d bodies, %d of them twice\n", #threads, total, twice))
end
