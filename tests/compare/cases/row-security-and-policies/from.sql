do $$ begin create role qav_func_clerk; exception when duplicate_object then null; end $$;
create table ledger (id integer primary key, branch text not null, amount numeric not null);
create table branch_note (branch text primary key, note text);
insert into ledger values (1, 'HN', 10), (2, 'HCM', 20);
insert into branch_note values ('HN', 'Hà Nội');
create policy own_branch on ledger using (branch = current_setting('app.branch', true));
create policy gone on ledger for delete using (false);
alter table branch_note enable row level security;
alter table branch_note force row level security;
