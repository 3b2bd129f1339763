-- wrk script: the costliest proof the portal takes, posted again and again, each time under a
-- match_id of its own so that no reply comes from storage. The body is the first line of
-- TARVEL_BENCH_BODIES (its match_id ends in "-1"). Each wrk thread posts as one of
-- TARVEL_BENCH_TOKENS' players, in turn. At the end it prints how the portal answered:
-- "statuses 200=… 429=… 503=…".
local tokens = {}
for t in string.gmatch(os.getenv("TARVEL_BENCH_TOKENS") or "", "[^,]+") do
  table.insert(tokens, t)
end
local threads = {}

-- Everything a thread needs is handed to it before any thread starts.
function setup(thread)
  thread:set("index", #threads)
  thread:set("token", tokens[(#threads % #tokens) + 1])
  table.insert(threads, thread)
end

local index = 0
local token = ""
local head, tail = "", ""
local sent = 0
local counts = {}

function init(args)
  index = wrk.thread:get("index")
  token = wrk.thread:get("token")
  local file = io.open(os.getenv("TARVEL_BENCH_BODIES"), "r")
  local body = file:read("*l")
  file:close()
  -- The match_id's last part is what each request changes.
  local at = string.find(body, '-1","seed"', 1, true)
  head = string.sub(body, 1, at)
  tail = string.sub(body, at + 2)
end

function request()
  sent = sent + 1
  return wrk.format("POST", "/api/matches", {
    ["Content-Type"] = "application/json",
    ["Accept"] = "application/json",
    ["Authorization"] = "Bearer " .. token,
  }, head .. string.format("%d%09d", index + 1, sent) .. tail)
end

function response(status, headers, body)
  counts[status] = (counts[status] or 0) + 1
  wrk.thread:set("c" .. status, counts[status])
end

function done(summary, latency, requests)
  local total = {}
  for _, thread in ipairs(threads) do
    for _, status in ipairs({200, 409, 413, 422, 429, 500, 503}) do
      total[status] = (total[status] or 0) + (thread:get("c" .. status) or 0)
    end
  end
  local line = "statuses"
  for _, status in ipairs({200, 409, 413, 422, 429, 500, 503}) do
    if total[status] > 0 then line = line .. " " .. status .. "=" .. total[status] end
  end
  io.write(line .. "\n")
end
