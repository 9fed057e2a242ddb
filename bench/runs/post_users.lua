-- POST /users with the body in $USERS_BODY (a file), for wrk -s.
local file = assert(io.open(os.getenv("USERS_BODY"), "rb"))
wrk.method = "POST"
wrk.body = file:read("*a")
file:close()
wrk.headers["Content-Type"] = "application/json"
dofile("bench/runs/wrk_summary.lua")
