do $$ begin create role qav_func_clerk; exception when duplicate_object then null; end $$;
do $$ begin create role qav_func_auditor; exception when duplicate_object then null; end $$;
create table customer (id serial primary key, name text not null);
-- The view is made again (a new column): its privileges come back with it.
create view customer_names as select id, name, length(name) as name_length from customer;
grant select, insert, update on customer to qav_func_clerk;
grant select on customer to qav_func_auditor with grant option;
grant usage on sequence customer_id_seq to qav_func_clerk;
grant select on customer_names to public;
grant select on customer_names to qav_func_auditor;
