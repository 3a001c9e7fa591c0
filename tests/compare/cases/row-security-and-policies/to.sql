do $$ begin create role qav_func_clerk; exception when duplicate_object then null; end $$;
create table ledger (id integer primary key, branch text not null, amount numeric not null);
create table branch_note (branch text primary key, note text);
alter table ledger enable row level security;
create function current_branch() returns text language sql stable as $$ select current_setting('app.branch', true) $$;
create policy own_branch on ledger for select to qav_func_clerk using (branch = current_branch());
create policy clerk_insert on ledger as restrictive for insert to qav_func_clerk with check (amount > 0);
